#include "runtime/net/url_parts.h"

#include "runtime/encoding.h"

#include <QRegularExpression>

namespace zv {
namespace {

const QRegularExpression& urlPattern() {
    static const QRegularExpression pattern(R"(\A (?! .* [\x00-\x20\x7f])
        (?: (?<scheme> [A-Za-z][A-Za-z0-9+.\-]* ) : )?
        (?: // (?: (?<user> [^/?\#]* ) @ )?
               (?<host> \[ [0-9A-Za-z:.%]+ \] | [^/?\#:@\[\]\\<>"^`{|}]* )
               (?: : (?<port> [0-9]* ) )? (?= [/?\#] | \z )
          | (?! // ) )
        (?<path> [^?\#]* ) (?: \? (?<query> [^\#]* ) )? (?: \# (?<fragment> .* ) )? \z)",
                                            QRegularExpression::ExtendedPatternSyntaxOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

} // namespace

std::optional<UrlParts> UrlParts::parse(const QString& text) {
    const QRegularExpressionMatch match = urlPattern().match(text);
    if (!match.hasMatch()) return std::nullopt;
    const auto part = [&](const QString& name) {
        return match.capturedStart(name) < 0 ? std::nullopt : std::optional(match.captured(name));
    };
    UrlParts parts{part("scheme"),         part("user"),  part("host"),    part("port"),
                   match.captured("path"), part("query"), part("fragment")};
    // Without a scheme, a colon in the first segment is a scheme or an authority that failed to match.
    if (!parts.scheme && !parts.host && parts.path.section('/', 0, 0).contains(':')) return std::nullopt;
    return parts;
}

std::optional<QString> UrlParts::hostOf(const QString& text) {
    const auto parts = parse(text);
    if (!parts || !parts->host || parts->host->isEmpty()) return std::nullopt;
    return parts->host;
}

QString UrlParts::text() const {
    QString text;
    if (scheme) text += *scheme + ':';
    if (host) text += "//" + (user ? *user + '@' : QString()) + *host;
    if (port) text += ':' + *port;
    text += path;
    if (query) text += '?' + *query;
    if (fragment) text += '#' + *fragment;
    return text;
}

std::optional<QString> UrlParts::queryValue(const QString& name) const {
    for (const QString& item : query.value_or(QString()).split('&')) {
        if (percentDecode(item.section('=', 0, 0)) != name) continue;
        return item.contains('=') ? percentDecode(item.section('=', 1)) : std::nullopt;
    }
    return std::nullopt;
}

QString firstHostLabel(const QString& host) {
    return host.section('.', 0, 0);
}

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith('/')) text.chop(1);
    return text;
}

QString escapedPathSegment(const QString& text) {
    return percentEncode(text, "!$&'()*+,=:@");
}

} // namespace zv
