#include "runtime/net/tls_library.h"
#include "support/basics/private_home.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    zv::keepTlsLibraryUntilExit();
    const zv::test::PrivateHome home;
    testing::InitGoogleMock(&argc, argv);
    const QCoreApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the last test left to `deleteLater` would count as a leak.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
