// A guest in a process of its own, for tests that kill one. With a link it joins; without, it resumes from
// the keyring. It prints its participant identifier whenever it finds itself admitted.

#include "runtime/keyring/keychain_store.h"
#include "runtime/net/service_profile.h"
#include "services/room/room_guest.h"
#include "services/room/url_transport.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv) {
    using namespace zv;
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
    tasks.start(argc > 1 ? guest.joinLink(argv[1], "Guest") : guest.resume());
    return QCoreApplication::exec();
}
