// What the contacts service can send on the presence socket, where a contact's calls and statuses come: any lines,
// each one message, heard by a signed-in service whose owner may stop it on hearing any of its events, and the
// clock moved on between them so that the rings' and the calls' times run out.

#include "services/contacts/scripted_contacts.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

using namespace zv;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "fuzz_presence_messages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

std::unique_ptr<ZVAccountSession> signedIn(Clock& clock) {
    ZVStoredSession stored;
    stored.user.id = "me";
    stored.user.name = "Me";
    stored.accessToken = "access";
    stored.accessSavedAt = clock.now();
    stored.accessExpiresAt = clock.now() + 10 * 365 * 86400.0;
    stored.refreshToken = "refresh";
    const auto store = std::make_shared<ZVMemorySecureStore>();
    store->write("session", dumpJson(stored.json()));
    const auto client = std::make_shared<ZVAccountClient>(
        QUrl("https://api.zolvane.invalid/v1"), HttpSession(), [] { return ZVDeviceInfo{}; }, [](const QString&) {});
    return std::make_unique<ZVAccountSession>(
        client, store, clock, [](const QString&) {}, ZVAccountSession::RefreshPolicy{});
}

/// What the screens read of the service, where a call rings once however often it is announced.
void look(const ZVContacts& contacts) {
    for (const ZVContact& contact : contacts.contacts()) static_cast<void>(contact.name.size());
    std::set<QString> ringing;
    for (const ZVIncomingCall& call : contacts.incoming()) {
        if (!ringing.insert(call.callID).second) std::abort();
    }
    static_cast<void>(contacts.recents());
    static_cast<void>(contacts.alphabetical());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(application());
    if (size == 0) return 0;
    // The first byte says after how many events the owner stops the service, none for 0.
    const unsigned stopAfter = data[0];
    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)).split('\n');

    test::ManualClock clock{1'800'000'000};
    const auto transport = std::make_shared<test::ScriptedTransport>();
    transport->clock = &clock;
    transport->contacts = {ZVContact{.id = "bob", .name = "Bob"}, ZVContact{.id = "carol", .name = "Carol"}};
    const std::unique_ptr<ZVAccountSession> session = signedIn(clock);
    ZVContacts contacts(*session, transport, std::make_shared<ZVMemorySecureStore>(), std::make_shared<ZVNoCallKeys>(),
                        clock, [](const QString& line) { static_cast<void>(line); });
    unsigned heard = 0;
    contacts.addObserver([&contacts, &heard, stopAfter](const ZVContactsEvent&) {
        if (++heard == stopAfter) contacts.stop();
    });
    const std::shared_ptr<test::ScriptedSocket> socket = transport->willOpen();
    contacts.start();
    test::drain();
    for (const QByteArray& line : lines) {
        if (const std::optional<Json> message = parseJson(line)) socket->push(*message);
        test::drain();
        look(contacts);
        clock.advance(5);
    }
    contacts.stop();
    test::drain();
    return 0;
}
