#include "session/link/engine_invite.h"

#include "runtime/numbers.h"

#include <algorithm>

namespace zv {
namespace {

constexpr qsizetype kMaxHostGraphemes = 253;
constexpr qsizetype kMaxNodeName = 16;
constexpr qsizetype kMaxNameGraphemes = 64;
constexpr std::int64_t kMaxPort = 65535;

std::optional<QString> unlessEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

std::optional<EngineInvite> EngineInvite::parse(const Json& message) {
    const Json& engine = jsonMember(message, "engine");
    const auto connect = jsonText(engine, "connect");
    if (!connect || !valid(*connect)) return std::nullopt;

    EngineInvite invite{.connect = *connect, .relayToken = unlessEmpty(jsonText(engine, "relay_token"))};
    invite.relayPlain = invite.relayToken && jsonBool(engine, "relay_plain") == true;
    invite.you = unlessEmpty(graphemePrefix(jsonText(message, "you").value_or(QString()).trimmed(), kMaxNameGraphemes));
    invite.via = unlessEmpty(jsonText(engine, "via"));
    if (invite.via && (!invite.relayToken || !nodeName(*invite.via))) return std::nullopt;
    if (const auto gen = jsonInteger(engine, "gen"); gen >= 0) invite.gen = gen;
    return invite;
}

Json EngineInvite::message() const {
    Json engine = {{"connect", connect}};
    if (relayToken) engine["relay_token"] = *relayToken;
    if (relayToken && relayPlain) engine["relay_plain"] = true;
    if (via) engine["via"] = *via;
    if (gen) engine["gen"] = *gen;

    Json message = {{"engine", engine}};
    if (you) message["you"] = *you;
    return message;
}

bool EngineInvite::valid(const QString& address) {
    const qsizetype colon = address.lastIndexOf(':');
    if (colon < 1) return false;
    const QString host = address.left(colon);
    const auto port = parseInteger(address.mid(colon + 1));
    return port >= 1 && port <= kMaxPort && graphemeCount(host) <= kMaxHostGraphemes && !host.contains(' ');
}

bool EngineInvite::nodeName(const QString& name) {
    const auto isAllowed = [](QChar each) {
        return (each >= u'a' && each <= u'z') || (each >= u'0' && each <= u'9') || each == u'-';
    };
    return !name.isEmpty() && name.size() <= kMaxNodeName && std::ranges::all_of(name, isAllowed);
}

bool EngineInvite::succeeds(const EngineInvite& earlier) const {
    const bool isNewer = gen && (!earlier.gen || *gen > *earlier.gen);
    return isNewer && relayToken && relayToken == earlier.relayToken && relayPlain == earlier.relayPlain;
}

} // namespace zv
