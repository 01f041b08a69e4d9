// A guest in a process of its own, for tests that kill one. With a link it joins; without, it resumes from
// the keyring. It prints its participant identifier whenever it finds itself admitted, and ends with status 1 when
// it cannot join or resume.

#include "runtime/keyring/keychain_store.h"
#include "runtime/net/service_profile.h"
#include "runtime/net/tls_library.h"
#include "services/room/room_guest.h"
#include "services/room/url_transport.h"

#include <QCoreApplication>

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    using namespace zv;
    if (argc > 1 && std::string_view(argv[1]) == "--help") {
        std::cout << "usage: zv-room-guest [LINK]\nJoins the room of LINK as a guest, or without one resumes from the "
                     "keyring, and says when it is admitted.\n";
        return 0;
    }
    keepTlsLibraryUntilExit();
    const QCoreApplication application(argc, argv);
    ServiceProfile::install(ServiceProfile::loadConfigured());
    const auto print = [](const QString& line) { std::cout << line.toStdString() << '\n' << std::flush; };

    UserDefaults defaults;
    ZVRoomGuest guest(std::make_shared<ZVRoomURLTransport>(ZVRoomProtocol(defaults)),
                      std::make_shared<ZVKeychainSecureStore>("test.room"), systemClock(), print);
    const Observation admission([&] {
        if (guest.phase() == ZVRoomPhase::admitted) print("admitted as " + guest.participant().value_or("nobody"));
    });
    TaskScope tasks;
    tasks.start([&]() -> Task<> {
        try {
            co_await (argc > 1 ? guest.joinLink(argv[1], "Guest") : guest.resume());
        } catch (const std::exception& error) {
            // Nothing more would happen: a guest that could not join or resume ends, and says why.
            std::cerr << "zv-room-guest: " << error.what() << '\n';
            QCoreApplication::exit(1);
        }
    });
    return QCoreApplication::exec();
}
