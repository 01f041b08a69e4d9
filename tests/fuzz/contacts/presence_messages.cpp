// What the contacts service can send on the presence socket, where a contact's calls and statuses come: any lines,
// each one message, heard by a signed-in service whose owner may stop it on hearing any of its events, and the
// clock moved on between them so that the rings' and the calls' times run out.

#include "services/contacts/scripted_contacts.h"
#include "support/qt/fuzz_application.h"

#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

using namespace zv;

/// The tests' contacts service with two contacts, fed by the fuzzer instead of a test.
class Harness final : public test::ScriptedContacts {
public:
    void TestBody() override {}

    void hear(const QList<QByteArray>& lines, unsigned stopAfter) {
        transport->contacts = {ZVContact{.id = "bob", .name = "Bob"}, ZVContact{.id = "carol", .name = "Carol"}};
        make();
        unsigned heard = 0;
        contacts->addObserver([this, &heard, stopAfter](const ZVContactsEvent&) {
            if (++heard == stopAfter) contacts->stop();
        });
        const std::shared_ptr<test::ScriptedSocket> socket = transport->willOpen();
        contacts->start();
        test::drain();
        for (const QByteArray& line : lines) {
            if (const std::optional<Json> message = parseJson(line)) socket->push(*message);
            test::drain();
            look();
            clock.advance(5);
        }
        contacts->stop();
        test::drain();
    }

private:
    /// What the screens read of the service, where a call rings once however often it is announced.
    void look() const {
        for (const ZVContact& contact : contacts->contacts()) static_cast<void>(contact.name.size());
        std::set<QString> ringing;
        for (const ZVIncomingCall& call : contacts->incoming()) {
            if (!ringing.insert(call.callID).second) std::abort();
        }
        static_cast<void>(contacts->recents());
        static_cast<void>(contacts->alphabetical());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says after how many events the owner stops the service, none for 0.
    const QByteArray lines(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    Harness().hear(lines.split('\n'), data[0]);
    return 0;
}
