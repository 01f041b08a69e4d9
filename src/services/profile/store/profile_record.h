#pragma once

/// The values that every part of the synchronised profile passes around (docs/profile.md).

#include "runtime/json_record.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace zv {

/// The application that a record belongs to.
enum class ZVProfileApp { studio, artist, both };

[[nodiscard]] QString rawValue(ZVProfileApp app);
[[nodiscard]] std::optional<ZVProfileApp> profileAppFromRawValue(const QString& text);

/// One small document, addressed by its kind and id.
struct ZVProfileRecord {
    QString kind;
    QString id;
    ZVProfileApp app = ZVProfileApp::both;
    std::int64_t rev = 0; ///< The service's revision; 0 until the service has accepted the record.
    double updatedAt = 0; ///< Seconds since 1970.
    bool deleted = false; ///< A tombstone: gone for readers, and kept so that the deletion reaches other devices.
    QByteArray payload;

    /// The form in our own files. The service's is another: see client/profile_wire.h.
    [[nodiscard]] static ZVProfileRecord decode(JsonRecord record);
    [[nodiscard]] Json json() const;
    bool operator==(const ZVProfileRecord&) const = default;
};

/// Whether the kind matches [a-z0-9._-]{1,48} and the id [A-Za-z0-9._-]{1,64}.
[[nodiscard]] bool isValidProfileKey(const QString& kind, const QString& id);
/// The kind and the id as one text, with U+0000 between them.
[[nodiscard]] QString profileRecordKey(const QString& kind, const QString& id);
[[nodiscard]] QString profileRecordKey(const ZVProfileRecord& record);

enum class ZVProfileOrigin { local, remote };

struct ZVProfileChange {
    QString kind;
    QString id;
    std::optional<ZVProfileRecord> record; ///< None when it was removed or is now a tombstone.
    ZVProfileOrigin origin = ZVProfileOrigin::local;

    bool operator==(const ZVProfileChange&) const = default;
};

/// What the store throws.
struct ZVProfileError : std::exception {
    enum class Kind { invalidKey, storageFailed };

    ZVProfileError(Kind kind) : kind(kind) {}

    [[nodiscard]] const char* what() const noexcept override {
        return kind == Kind::invalidKey ? "invalidKey" : "storageFailed";
    }
    bool operator==(const ZVProfileError& other) const { return kind == other.kind; }

    Kind kind;
};

} // namespace zv
