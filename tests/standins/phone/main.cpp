// zv-phone PAIRING-LINK: pairs with a computer and sends it the test pattern, upright, until the link ends.

#include "runtime/net/tls_library.h"
#include "standins/phone/phone.h"

#include <QCoreApplication>

#include <iostream>

using namespace zv;

int main(int argc, char** argv) {
    // The link's calls are sealed by the TLS library, as the application's are.
    keepTlsLibraryUntilExit();
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    constexpr const char* kUsage =
        "usage: zv-phone PAIRING-LINK\n"
        "Pairs with a computer as its phone camera and sends it a test picture until the link "
        "ends.\n";
    if (arguments.size() == 2 && arguments[1] == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (arguments.size() != 2) {
        std::cerr << kUsage;
        return 2;
    }

    standin::Phone phone({.width = 360, .height = 640, .loopback = false});
    phone.camera.onRole = [](std::optional<CamRole> role) {
        if (!role) return QCoreApplication::quit();
        std::cout << (role == CamRole::active ? "active" : "standby") << '\n' << std::flush;
    };
    TaskScope tasks;
    tasks.start([&]() -> Task<> {
        try {
            co_await phone.camera.pair(CamCode::decode(arguments[1]));
        } catch (const std::exception& error) {
            std::cerr << "zv-phone: " << error.what() << '\n';
            QCoreApplication::exit(1);
        }
    });
    return QCoreApplication::exec();
}
