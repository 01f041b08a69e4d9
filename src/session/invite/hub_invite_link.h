#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Invitations to a session on a signalling hub. They come in two forms, and stay text throughout:
///
///     https://HUB/j/TOKEN#KEY
///     zolvane://join?invite=TOKEN&server=HUB#KEY      (the application form, which all other code works with)
///
/// A room link has the same shapes, so ask `GuestJoin::isRoomLink` first. Any thread.
namespace zv::HubInviteLink {

/// The application form of a hub's https link.
[[nodiscard]] std::optional<QString> fromHTTPS(const QString& text);
/// Converts an https link, and gives any other back unchecked.
[[nodiscard]] std::optional<QString> normalized(const QString& url);

/// The host, in lower case, that any web link or application link points at.
[[nodiscard]] std::optional<QString> target(const QString& text);
/// Whether the host is the service's domain or lies below it.
[[nodiscard]] bool isVantrellHost(const QString& host);
/// The server that a link names, as it names it: a web link's host in lower case, or the "server" item of the
/// application form, percent-decoded (empty when it does not decode). For saying which server was refused.
[[nodiscard]] std::optional<QString> server(const QString& text);
/// Whether the link points at a host that is not the service's. An application-form link whose "server" item is
/// anything but a host of the service with perhaps a port, before any path, is foreign: no hub is sought for it.
[[nodiscard]] bool isForeign(const QString& text);

/// Whether it has the application form's scheme and host, whatever else it says.
[[nodiscard]] bool isApplicationForm(const QString& url);
/// The application form of a text in either form, provided that its token is valid. It need not have a key.
[[nodiscard]] std::optional<QString> fromEitherForm(const QString& text);
[[nodiscard]] bool validToken(const QString& token);

/// The room key in the fragment.
[[nodiscard]] std::optional<QByteArray> secret(const QString& url);
/// What the hub may see of the link.
[[nodiscard]] QString withoutSecret(const QString& url);

} // namespace zv::HubInviteLink
