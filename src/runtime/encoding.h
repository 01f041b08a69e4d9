#pragma once

/// Bytes as text and back. The parsers are strict: Qt's skip whatever they do not understand.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace zv {

/// Qt's bytes as the lower layers take them, and the reverse.
[[nodiscard]] inline std::span<const std::uint8_t> byteSpan(QByteArrayView bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}
[[nodiscard]] inline QByteArray toByteArray(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

/// Lower case.
[[nodiscard]] QString toHex(const QByteArray& bytes);
/// An even number of digits of either case, and nothing else.
[[nodiscard]] std::optional<QByteArray> parseHex(QStringView text);

/// The standard alphabet, padded.
[[nodiscard]] QString toBase64(const QByteArray& bytes);
[[nodiscard]] std::optional<QByteArray> parseBase64(QStringView text);

/// The URL alphabet; written without padding, read with or without.
[[nodiscard]] QString toBase64Url(const QByteArray& bytes);
[[nodiscard]] std::optional<QByteArray> parseBase64Url(QStringView text);

/// Escapes every UTF-8 byte but the unreserved ones and those in `keep`.
[[nodiscard]] QString percentEncode(const QString& text, const QByteArray& keep = {});
/// None for a broken escape, or when the bytes are not UTF-8. A plus sign stays.
[[nodiscard]] std::optional<QString> percentDecode(const QString& text);

} // namespace zv
