#pragma once

/// The key that seals an account's notepads end to end, and the sealed formats. Pure; any thread.
///
///     record: "VTE1", key id (8), nonce (12), ciphertext, tag (16)
///             of: document length (4, big-endian), document, a line "plain-sha sealed-sha" for each blob
///     blob:   "VTB1", nonce (12), ciphertext, tag (16)
///
/// Nonces are derived from the content, so every device seals the same content to the same bytes.

#include "os/crypto.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace zv {

namespace ZVSealFormat {

inline constexpr QByteArrayView recordMagic = "VTE1";
inline constexpr QByteArrayView blobMagic = "VTB1";

[[nodiscard]] bool isSealedRecord(const QByteArray& data);
/// Of the key that sealed this record.
[[nodiscard]] QByteArray keyID(const QByteArray& data);
/// SHA-256 in lower-case hexadecimal: the name of a blob.
[[nodiscard]] QString sha(const QByteArray& data);

} // namespace ZVSealFormat

class ZVSealKey {
public:
    /// From the SHA of a plain blob to that of its sealed copy.
    using BlobMap = std::map<QString, QString>;

    struct Content {
        QByteArray doc;
        BlobMap map;

        bool operator==(const Content&) const = default;
    };

    static constexpr qsizetype size = 32; ///< Of a raw key.

    /// None for bytes of another length.
    [[nodiscard]] static std::optional<ZVSealKey> fromRaw(const QByteArray& raw);
    /// A new raw key.
    [[nodiscard]] static QByteArray generate();

    [[nodiscard]] const QByteArray& id() const { return id_; }
    bool operator==(const ZVSealKey& other) const { return id_ == other.id_; }

    /// A record id that tells the service nothing about `plainId`.
    [[nodiscard]] QString recordID(const QString& plainId) const;

    /// None only for a document that its length field cannot hold.
    [[nodiscard]] std::optional<QByteArray> sealRecord(const QString& kind, const QString& id, const QByteArray& doc,
                                                       const BlobMap& map) const;
    /// None unless this key sealed exactly these bytes for this kind and id.
    [[nodiscard]] std::optional<Content> openRecord(const QString& kind, const QString& id,
                                                    const QByteArray& sealed) const;

    /// `sha` must be that of `plain`: it alone decides the nonce.
    [[nodiscard]] QByteArray sealBlob(const QByteArray& plain, const QString& sha) const;
    [[nodiscard]] std::optional<QByteArray> openBlob(const QByteArray& sealed, const QString& sha) const;

private:
    ZVSealKey() = default;

    os::Key rec_{};
    os::Key blob_{};
    os::Key ids_{};
    QByteArray id_;
};

} // namespace zv
