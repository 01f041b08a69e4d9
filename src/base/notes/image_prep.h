#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <exception>
#include <optional>

namespace zv {

inline constexpr const char* kJpegMime = "image/jpeg";
inline constexpr const char* kPngMime = "image/png";

/// The two types that a note image can have.
[[nodiscard]] bool isImageMime(const QString& mime);

/// An image's id is the SHA-256 of its bytes: 64 lower-case hexadecimal digits.
[[nodiscard]] bool isImageId(const QString& id);

/// Why a picture could not be prepared.
struct ZVImageError : std::exception {
    enum Kind { tooLarge, unsupported, encodeFailed, resultTooLarge };

    Kind kind;

    ZVImageError(Kind failure) : kind(failure) {}

    /// In English; the views have texts of their own.
    [[nodiscard]] QString phrase() const { return what(); }
    [[nodiscard]] const char* what() const noexcept override;

    bool operator==(const ZVImageError& other) const { return kind == other.kind; }
};

struct ZVPreparedImage {
    QByteArray data;
    QString mime;
    int width = 0;
    int height = 0;
    QString sha256;

    [[nodiscard]] const QString& id() const { return sha256; }

    bool operator==(const ZVPreparedImage&) const = default;
};

/// Makes any picture fit to join a note. Any thread; preparing takes a while, so not the main one.
namespace ZVImagePrep {

inline constexpr qsizetype sourceLimit = 10 * 1024 * 1024;
inline constexpr qsizetype resultLimit = 24 * 1024 * 1024;
inline constexpr int maxSide = 2560;
inline constexpr int jpegQuality = 85;
inline constexpr qsizetype previewLimit = 2048;
inline constexpr int previewSide = 32;

/// Turns the picture upright, scales it down and encodes it anew, as PNG where it is transparent. The
/// result is in sRGB, carries no metadata, and is the same for the same input. Throws `ZVImageError`.
[[nodiscard]] ZVPreparedImage prepare(const QByteArray& source);

[[nodiscard]] QString sha(const QByteArray& bytes);

/// A tiny JPEG on white, to travel ahead of the image.
[[nodiscard]] std::optional<QByteArray> preview(const QByteArray& image);
[[nodiscard]] bool isPreview(const QByteArray& bytes);

/// Whether the bytes begin as an image of the type that `mime` names, PNG or JPEG, with neither side beyond `maxSide`:
/// no larger than what `prepare` makes. Only that type's decoder looks at them, and only at their header.
[[nodiscard]] bool isReceivable(const QByteArray& bytes, const QString& mime);

/// The pixels of an image that may have come from the peer, decoded as the type that `mime` names and no other;
/// null for anything else, and for a side beyond `maxSide`.
[[nodiscard]] QImage decodeReceived(const QByteArray& bytes, const QString& mime);

} // namespace ZVImagePrep
} // namespace zv
