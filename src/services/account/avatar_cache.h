#pragma once

#include "services/account/account_types.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zv {

/// Keeps the signed-in user's picture on disk: one file at most, for this user only.
struct ZVAvatarCache {
    std::filesystem::path directory; ///< It need not exist yet.

    [[nodiscard]] static ZVAvatarCache standard(ZVAppKind app);

    [[nodiscard]] std::optional<QByteArray> read(const QString& user, std::int64_t version) const;
    /// Removes every other file of the folder. True when the picture is in place.
    bool write(const QByteArray& jpeg, const QString& user, std::int64_t version) const;
    void clear() const;
    [[nodiscard]] std::vector<std::filesystem::path> files() const;
};

} // namespace zv
