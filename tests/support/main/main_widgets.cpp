#include "runtime/net/tls_library.h"
#include "support/basics/private_home.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    zv::keepTlsLibraryUntilExit();
    const zv::test::PrivateHome home;
    testing::InitGoogleMock(&argc, argv);
    // A test that needs real windows starts a display and runs itself again with the variable set.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("ZV_TEST_QPA_PLATFORM", "offscreen").toUtf8());
    const QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the last test left to `deleteLater` would count as a leak.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
