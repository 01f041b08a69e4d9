#include "services/room/room_invite.h"

#include "runtime/encoding.h"
#include "runtime/net/url_parts.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "services/room/room_secret.h"

#include <algorithm>

namespace zv {
namespace {

constexpr qsizetype kMaxLinkGraphemes = 512;
constexpr qsizetype kMinTokenBytes = 8;
constexpr qsizetype kMaxTokenBytes = 128;
constexpr int kHttpsPort = 443;

/// Empty for a missing part or a broken escape, which no rule accepts.
QString decoded(const std::optional<QString>& part) {
    return percentDecode(part.value_or(QString())).value_or(QString());
}

std::optional<ZVRoomInvite> fromWebForm(const UrlParts& url) {
    const bool usesHttpsPort = !url.port || url.port->isEmpty() || parseInteger(*url.port) == kHttpsPort;
    const auto token = tokenOfInvitePath(url.path);
    if (!usesHttpsPort || url.query || !token) return std::nullopt;
    return ZVRoomInvite{.host = decoded(url.host).toLower(), .token = *token};
}

std::optional<ZVRoomInvite> fromApplicationForm(const UrlParts& url) {
    if (decoded(url.host).toLower() != "join" || !(url.path.isEmpty() || decoded(url.path) == "/")) return std::nullopt;
    const bool hasTwoItems = url.query && url.query->count('&') == 1;
    const auto token = url.queryValue("invite");
    const auto server = url.queryValue("server");
    if (!hasTwoItems || !token || !server || !ZVRoomInvite::validToken(*token)) return std::nullopt;
    return ZVRoomInvite{.host = server->toLower(), .token = *token};
}

std::optional<ZVRoomInvite> fromEitherForm(const UrlParts& url) {
    const QString scheme = url.scheme.value_or(QString()).toLower();
    if (scheme == "https") return fromWebForm(url);
    if (scheme == "zolvane") return fromApplicationForm(url);
    return std::nullopt;
}

} // namespace

bool isTokenText(const QString& text) {
    return std::ranges::all_of(text, [](QChar character) {
        return (character.unicode() < 0x80 && character.isLetterOrNumber()) || character == '-' || character == '_';
    });
}

std::optional<QString> tokenOfInvitePath(const QString& path) {
    QStringList pieces = decoded(path).split('/');
    if (pieces.size() == 4 && pieces.last().isEmpty()) pieces.removeLast();
    if (pieces.size() != 3 || !pieces[0].isEmpty() || pieces[1] != "j") return std::nullopt;
    return ZVRoomInvite::validToken(pieces[2]) ? std::optional(pieces[2]) : std::nullopt;
}

bool ZVRoomInvite::validToken(const QString& token) {
    return token.size() >= kMinTokenBytes && token.size() <= kMaxTokenBytes && isTokenText(token);
}

std::optional<ZVRoomInvite> ZVRoomInvite::parse(const QString& text, const QStringList& allowedHosts) {
    const QString link = text.trimmed();
    if (graphemeCount(link) > kMaxLinkGraphemes) return std::nullopt;
    const auto url = UrlParts::parse(link);
    if (!url || url->user) return std::nullopt;

    auto invite = fromEitherForm(*url);
    const auto isItsHost = [&invite](const QString& allowed) { return allowed.toLower() == invite->host; };
    if (!invite || invite->host.isEmpty() || std::ranges::none_of(allowedHosts, isItsHost)) return std::nullopt;

    invite->secret = ZVRoomSecret::data(decoded(url->fragment));
    if (url->fragment && !invite->secret) return std::nullopt;
    return invite;
}

} // namespace zv
