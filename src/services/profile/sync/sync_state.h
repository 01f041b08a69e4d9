#pragma once

#include <QString>

#include <optional>

namespace zv {

/// Why a pass ended in a way that waiting alone does not cure.
struct ZVProfileSyncError {
    enum class Kind { rejected, signedOut, expired, otherAccount };

    Kind kind;
    QString code; ///< Of `rejected`: the service's code, the error's text, or "storage" for the local file.

    [[nodiscard]] QString text() const;
    bool operator==(const ZVProfileSyncError&) const = default;
};

struct ZVProfileSyncState {
    enum class Kind {
        idle,
        syncing,
        offline, ///< The service was out of reach or busy; the synchroniser tries again by itself.
        error,
    };

    Kind kind = Kind::idle;
    std::optional<ZVProfileSyncError> error; ///< Present exactly when the kind is `error`.

    [[nodiscard]] static ZVProfileSyncState failed(ZVProfileSyncError::Kind why) { return {Kind::error, {{why}}}; }
    [[nodiscard]] static ZVProfileSyncState rejected(const QString& code) {
        return {Kind::error, {{ZVProfileSyncError::Kind::rejected, code}}};
    }

    /// For the log.
    [[nodiscard]] QString name() const;
    bool operator==(const ZVProfileSyncState&) const = default;
};

} // namespace zv
