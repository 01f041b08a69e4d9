#include "session/invite/hub_invite_link.h"

#include "runtime/encoding.h"
#include "runtime/net/service_profile.h"
#include "runtime/net/url_parts.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "services/room/room_invite.h"
#include "services/room/room_secret.h"

#include <algorithm>

namespace zv::HubInviteLink {
namespace {

constexpr qsizetype kMaxLinkGraphemes = 512;

std::optional<UrlParts> parseLink(const QString& text) {
    const QString link = text.trimmed();
    return graphemeCount(link) > kMaxLinkGraphemes ? std::nullopt : UrlParts::parse(link);
}

QString schemeOf(const UrlParts& url) {
    return url.scheme.value_or(QString()).toLower();
}

std::optional<QString> hostOf(const UrlParts& url) {
    const auto host = percentDecode(url.host.value_or(QString()));
    return host && !host->isEmpty() ? std::optional(host->toLower()) : std::nullopt;
}

/// The host with its port, if the link names one.
std::optional<QString> serverOf(const UrlParts& url) {
    auto host = hostOf(url);
    if (!host || !url.port || url.port->isEmpty()) return host;
    const auto port = parseInteger(*url.port);
    return port ? std::optional(*host + ':' + QString::number(*port)) : std::nullopt;
}

} // namespace

std::optional<QString> fromHTTPS(const QString& text) {
    const auto url = parseLink(text);
    if (!url || schemeOf(*url) != "https" || url->user || url->query) return std::nullopt;
    if (url->fragment && !secret(text)) return std::nullopt;
    const auto server = serverOf(*url);
    const auto token = tokenOfInvitePath(url->path);
    if (!server || !token) return std::nullopt;

    const QString link = "zolvane://join?invite=" + *token + "&server=" + percentEncode(*server, ":");
    return url->fragment ? link + '#' + *percentDecode(*url->fragment) : link;
}

std::optional<QString> normalized(const QString& url) {
    return url.startsWith("https:", Qt::CaseInsensitive) ? fromHTTPS(url) : url;
}

std::optional<QString> target(const QString& text) {
    const auto url = parseLink(text);
    if (!url) return std::nullopt;
    const QString scheme = schemeOf(*url);
    if (scheme == "https" || scheme == "http") return hostOf(*url);
    if (scheme != "zolvane") return std::nullopt;

    const auto hub = UrlParts::parse("https://" + url->queryValue("server").value_or(QString()));
    return hub ? hostOf(*hub) : std::nullopt;
}

namespace {

/// Letters, digits, hyphens and dots only: a host that was percent-decoded may hold a "/" or "@" that ends it
/// before the domain that it seems to end in.
bool isPlainHostName(const QString& name) {
    return !name.isEmpty() && std::ranges::all_of(name, [](QChar c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

/// The first "server" item of an application-form link, percent-decoded: none when there is none or it is empty,
/// and an empty text when it does not decode.
std::optional<QString> serverItem(const UrlParts& url) {
    for (const QString& item : url.query.value_or(QString()).split('&')) {
        if (percentDecode(item.section('=', 0, 0)) != "server") continue;
        const QString value = item.section('=', 1);
        return value.isEmpty() ? std::nullopt : std::optional(percentDecode(value).value_or(QString()));
    }
    return std::nullopt;
}

/// Whether a "server" item names a hub of the service: a plain host name of its domain, perhaps with a port from 1 to
/// 65535, and perhaps a path of plain characters after a "/". What else comes there (a blank, a tab, a "\", an
/// "@", a port that no socket has, or a "://" that makes the rest read as an address of its own) could make the
/// hub's connection read another host, or none at all, than the one that the name ends in.
bool namesServiceHub(const QString& server) {
    constexpr qsizetype kMostPortDigits = 5;
    constexpr std::int64_t kHighestPort = 65535;
    const auto isDigit = [](QChar c) { return c >= '0' && c <= '9'; };
    const auto isPathCharacter = [&](QChar c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || QStringView(u"-._~/").contains(c);
    };

    const QString authority = server.section('/', 0, 0);
    const QString path = server.mid(authority.size());
    const qsizetype colon = authority.indexOf(':');
    const QString port = colon < 0 ? QString() : authority.mid(colon + 1);
    const auto portNumber =
        port.size() <= kMostPortDigits && std::ranges::all_of(port, isDigit) ? parseInteger(port) : std::nullopt;
    const bool portIsUsable = colon < 0 || (portNumber && *portNumber >= 1 && *portNumber <= kHighestPort);
    return portIsUsable && std::ranges::all_of(path, isPathCharacter) && isVantrellHost(authority.left(colon));
}

} // namespace

bool isVantrellHost(const QString& host) {
    const QString domain = ServiceProfile::current()->domain.toLower();
    const QString name = host.toLower();
    return isPlainHostName(name) && (name == domain || name.endsWith('.' + domain));
}

std::optional<QString> server(const QString& text) {
    const auto url = parseLink(text);
    if (!url || schemeOf(*url) != "zolvane") return target(text);
    return serverItem(*url);
}

bool isForeign(const QString& text) {
    const auto url = parseLink(text);
    if (url && schemeOf(*url) == "zolvane") {
        const auto named = serverItem(*url);
        return named && !namesServiceHub(*named);
    }
    const auto host = target(text);
    return host && !isVantrellHost(*host);
}

bool isApplicationForm(const QString& url) {
    const auto parts = UrlParts::parse(url);
    return parts && schemeOf(*parts) == "zolvane" && hostOf(*parts) == "join";
}

std::optional<QString> fromEitherForm(const QString& text) {
    if (auto converted = fromHTTPS(text)) return converted;
    const auto url = parseLink(text);
    if (!url || !isApplicationForm(text)) return std::nullopt;
    return validToken(url->queryValue("invite").value_or(QString())) ? std::optional(text) : std::nullopt;
}

bool validToken(const QString& token) {
    return ZVRoomInvite::validToken(token);
}

std::optional<QByteArray> secret(const QString& url) {
    const auto hex = percentDecode(url.trimmed().section('#', 1));
    return hex ? ZVRoomSecret::data(*hex) : std::nullopt;
}

// Cut as text, so that even a link that does not parse loses its key.
QString withoutSecret(const QString& url) {
    return url.section('#', 0, 0);
}

} // namespace zv::HubInviteLink
