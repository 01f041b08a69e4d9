#pragma once

#include "os/crypto.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// A guest's display name, sealed with the room secret so that the service carries it unread.
/// Every box has the same length; the format is in docs/rooms.md. Any thread.
namespace zv::ZVRoomNameBox {

inline constexpr qsizetype kMaxNameScalars = 40;

struct Unsealed {
    os::Nonce nonce;
    QByteArray plaintext; ///< The length byte, the name and the padding.
};

/// None for an empty name, one over 160 UTF-8 bytes, or a key that is not 32 bytes long.
/// With a call key the nonce is the call tag, which proves to the caller who this guest is.
[[nodiscard]] std::optional<QString> seal(const QString& name, const QByteArray& secret,
                                          const std::optional<QByteArray>& callKey = {});
/// The name, sanitized.
[[nodiscard]] std::optional<QString> open(const QString& box, const QByteArray& secret);
[[nodiscard]] std::optional<Unsealed> unseal(const QString& box, const QByteArray& secret);

/// Whether the box was sealed with this call key.
[[nodiscard]] bool isCallee(const QString& box, const QByteArray& secret, const std::optional<QByteArray>& callKey);

[[nodiscard]] os::Key key(const QByteArray& secret);
[[nodiscard]] os::Nonce callTag(const QByteArray& plaintext, const QByteArray& callKey);

/// Makes a name from a peer fit to be shown: one line, nothing invisible, and `shortened`.
[[nodiscard]] QString sanitize(const QString& name);
/// The first 40 scalars, without white space at their ends.
[[nodiscard]] QString shortened(const QString& name);

} // namespace zv::ZVRoomNameBox
