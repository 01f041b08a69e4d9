#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

/// A checked invite link, from either of its forms:
///
///     https://HOST/j/TOKEN#SECRET
///     zolvane://join?invite=TOKEN&server=HOST#SECRET
struct ZVRoomInvite {
    QString host;
    QString token;
    std::optional<QByteArray> secret;
    std::optional<QByteArray> callKey; ///< Only in the invite of a call between contacts; no part of equality.

    /// None unless the text is a room link that points at one of `allowedHosts`.
    [[nodiscard]] static std::optional<ZVRoomInvite> parse(const QString& text, const QStringList& allowedHosts);
    [[nodiscard]] static bool validToken(const QString& token);

    /// For the log: it names only the host.
    [[nodiscard]] QString description() const { return "invite(" + host + ")"; }

    bool operator==(const ZVRoomInvite& other) const {
        return host == other.host && token == other.token && secret == other.secret;
    }
};

/// Whether the text has nothing but ASCII letters, digits, "-" and "_".
[[nodiscard]] bool isTokenText(const QString& text);

/// The valid token in a percent-encoded path "/j/TOKEN", which may end in one slash.
[[nodiscard]] std::optional<QString> tokenOfInvitePath(const QString& path);

} // namespace zv
