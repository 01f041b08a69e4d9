#pragma once

/// The byte codec that key cards, card boxes and sealed call invites share, the key id that names a
/// device's key pair, and the one error of call sealing. Pure; any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace zv {

namespace ZVCallWire {

inline constexpr int kKeyBytes = 32;
inline constexpr int kKeyIDBytes = 16;
inline constexpr int kSignatureBytes = 64;

/// A growing byte buffer. Integers are big-endian; a length-prefixed field has a 2-byte length.
class Writer {
public:
    Writer& raw(const QByteArray& bytes);
    Writer& raw(std::string_view bytes);
    Writer& u8(std::uint8_t value);
    Writer& u64(std::uint64_t value);
    /// Callers keep fields far below 65,535 bytes; a longer one is cut to that.
    Writer& lp(const QByteArray& bytes);

    [[nodiscard]] const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

/// Reads from the start; every read gives none rather than running past the end.
class Reader {
public:
    explicit Reader(QByteArray bytes) : bytes_(std::move(bytes)) {}

    /// None for a negative count or when fewer bytes remain; the position then stays.
    [[nodiscard]] std::optional<QByteArray> raw(qsizetype count);
    [[nodiscard]] std::optional<std::uint8_t> u8();
    [[nodiscard]] std::optional<std::uint64_t> u64();
    /// A field that lacks its bytes leaves the position after its length.
    [[nodiscard]] std::optional<QByteArray> lp();
    /// A length-prefixed field that must be valid UTF-8.
    [[nodiscard]] std::optional<QString> lpText();

    [[nodiscard]] qsizetype position() const { return position_; }
    [[nodiscard]] bool atEnd() const { return position_ == bytes_.size(); }

private:
    QByteArray bytes_;
    qsizetype position_ = 0;
};

/// The 16 bytes that name a device key pair: they change whenever either key changes.
[[nodiscard]] QByteArray keyID(const QByteArray& sign, const QByteArray& agree);

/// Base64 with "-" and "_", and without padding.
[[nodiscard]] QString b64url(const QByteArray& bytes);
/// None over `maxBytes`, or for any character outside that alphabet (padding and blanks included).
[[nodiscard]] std::optional<QByteArray> unb64url(const QString& text, qsizetype maxBytes);

/// The first four bytes in hexadecimal, for descriptions and log lines.
[[nodiscard]] QString shortID(const QByteArray& id);

/// Whether the text has `min` to `max` bytes in UTF-8.
[[nodiscard]] bool utf8SizeWithin(const QString& text, qsizetype min, qsizetype max);

} // namespace ZVCallWire

/// What call sealing throws.
struct ZVCallKeyError : std::exception {
    enum class Kind {
        noDeviceKey,
        signedOut,
        store,
        noPinnedKey,
        peerKeyChanged,
        notForThisDevice,
        badSignature,
        wrongCall,
        replay,
        expired,
        malformed,
        tooLarge,
        badCard,
        accountMismatch,
    };

    ZVCallKeyError(Kind kind) : kind(kind) {}

    /// The code, such as "no_pinned_key".
    [[nodiscard]] const char* what() const noexcept override;
    [[nodiscard]] QString code() const { return QString::fromLatin1(what()); }
    /// "call-key: " and the code.
    [[nodiscard]] QString description() const { return "call-key: " + code(); }
    [[nodiscard]] static std::optional<ZVCallKeyError> fromCode(const QString& code);
    /// Only a link session in a shared room can mend these: the keys of the other side are missing or old.
    [[nodiscard]] bool needsLinkSession() const;

    bool operator==(const ZVCallKeyError& other) const { return kind == other.kind; }

    Kind kind;
};

/// The code of a call-key error, or "malformed" for any other.
[[nodiscard]] ZVCallKeyError asCallKeyError(const std::exception_ptr& error);

} // namespace zv
