// What another user's device and the contacts service hand this one: a sealed call invite as it arrives in a call's
// answer, a device's key card as it comes out of its box, and a contact list as the service gives it.

#include "runtime/json.h"
#include "services/contacts/call_keys.h"
#include "services/contacts/call_wire.h"
#include "services/contacts/contacts_types.h"
#include "services/contacts/device_keys.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace zv;

void readInvite(const QString& text) {
    try {
        const ZVCallInvite::Parsed invite = ZVCallInvite::parse(text);
        const bool whole = !invite.entries.empty() && invite.entries.size() <= ZVCallInvite::kMaxDevices &&
                           invite.body.startsWith(invite.header) &&
                           invite.signature.size() == ZVCallWire::kSignatureBytes &&
                           invite.signer.size() == ZVCallWire::kKeyIDBytes;
        if (!whole) std::abort();
    } catch (const ZVCallKeyError& error) {
        if (error.kind != ZVCallKeyError::Kind::malformed) std::abort();
    }
}

void readCard(const QByteArray& bytes) {
    const std::optional<ZVDeviceKeyCard> card = ZVDeviceKeyCard::decode(bytes);
    // A card is read without losing a byte, so that its proof is checked over what was sent.
    if (card && card->encoded() != bytes) std::abort();
    if (card) static_cast<void>(card->valid());
}

void readContacts(const QByteArray& bytes) {
    const std::optional<Json> answer = parseJson(bytes);
    if (!answer) return;
    const Json& list = answer->is_object() ? jsonMember(*answer, "contacts") : *answer;
    const std::vector<ZVContact> contacts = ZVContact::listFromJson(list);
    if (contacts.size() > (list.is_array() ? list.size() : 0)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readInvite(QString::fromUtf8(bytes));
    // The same bytes as the invite's own, so that its fields are reached past the text's encoding.
    readInvite(ZVCallWire::b64url(bytes));
    readCard(bytes);
    readContacts(bytes);
    return 0;
}
