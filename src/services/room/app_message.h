#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// The envelope in which a contact's key card shares a room's signals with the talk signalling.
namespace zv::ZVRoomAppMessage {

inline constexpr const char* cardKey = "zvcard";

/// None unless the text has 1 to 1024 UTF-8 bytes.
[[nodiscard]] std::optional<QByteArray> card(const QString& text);
/// The text in exactly such an envelope.
[[nodiscard]] std::optional<QString> cardBox(const QByteArray& data);
/// True for a malformed envelope too: the talk signalling passes by all of them.
[[nodiscard]] bool isAppMessage(const QByteArray& data);

} // namespace zv::ZVRoomAppMessage
