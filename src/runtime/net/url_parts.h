#pragma once

#include <QString>

#include <optional>

namespace zv {

/// A URL cut into its components (RFC 3986) with nothing rewritten. QUrl lower-cases hosts, decodes
/// escapes and collapses "..", which breaks rules that compare or carry a URL as exact text.
struct UrlParts {
    std::optional<QString> scheme;
    std::optional<QString> user; ///< With its password, if any.
    std::optional<QString> host; ///< Present, though perhaps empty, when the URL has "//".
    std::optional<QString> port;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    /// None for white space or control characters, a bad scheme or host, or a port that is not digits.
    [[nodiscard]] static std::optional<UrlParts> parse(const QString& text);

    /// The host of a URL; none when it does not parse or names no host.
    [[nodiscard]] static std::optional<QString> hostOf(const QString& text);

    /// The text that was parsed, with any changes made since.
    [[nodiscard]] QString text() const;

    /// The percent-decoded value of the first query item of that name; none when that item has no "=".
    [[nodiscard]] std::optional<QString> queryValue(const QString& name) const;
};

/// The text before a host's first dot.
[[nodiscard]] QString firstHostLabel(const QString& host);

[[nodiscard]] QString withoutTrailingSlashes(QString text);

/// Escapes "/" and everything else that a URL path does not allow, so the text stays one segment.
[[nodiscard]] QString escapedPathSegment(const QString& text);

} // namespace zv
