// What the producer sends to bring the performer in: an invitation link to a session on a hub, as it arrives pasted,
// clicked or given on the command line, and the app message that tells the engine where to connect.

#include "runtime/text.h"
#include "session/invite/hub_invite_link.h"
#include "session/link/engine_invite.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace zv;

/// A link that is not foreign sends the performer only to a hub of the service.
void checkLink(const QString& text) {
    if (!HubInviteLink::isForeign(text)) {
        if (const auto host = HubInviteLink::target(text); host && !HubInviteLink::isVantrellHost(*host)) std::abort();
    }
    if (const auto converted = HubInviteLink::fromEitherForm(text)) {
        if (!HubInviteLink::isApplicationForm(*converted)) std::abort();
    }
    if (HubInviteLink::secret(HubInviteLink::withoutSecret(text))) std::abort();
    static_cast<void>(HubInviteLink::server(text));
    static_cast<void>(HubInviteLink::normalized(text));
}

void checkEngineInvite(const Json& message) {
    const auto invite = EngineInvite::parse(message);
    if (!invite) return;
    if (!EngineInvite::valid(invite->connect)) std::abort();
    if (invite->via && (!invite->relayToken || !EngineInvite::nodeName(*invite->via))) std::abort();
    if (invite->relayPlain && !invite->relayToken) std::abort();
    if (invite->gen && *invite->gen < 0) std::abort();
    if (invite->you && (invite->you->isEmpty() || graphemeCount(*invite->you) > 64)) std::abort();
    const auto again = EngineInvite::parse(invite->message());
    if (!again || !again->hasRouteOf(*invite) || again->relayToken != invite->relayToken ||
        again->relayPlain != invite->relayPlain || again->gen != invite->gen)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    checkLink(text);
    checkLink("zolvane://join?invite=" + text);
    checkLink("https://" + text);
    if (const auto message = parseJson(bytes)) checkEngineInvite(*message);
    return 0;
}
