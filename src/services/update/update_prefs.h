#pragma once

#include "runtime/user_defaults.h"

#include <array>

namespace zv {

enum class UpdateChannel { stable, beta };
inline constexpr std::array kAllUpdateChannels = {UpdateChannel::stable, UpdateChannel::beta};

[[nodiscard]] QString rawValue(UpdateChannel channel);
[[nodiscard]] std::optional<UpdateChannel> parseUpdateChannel(const QString& rawValue);
/// The feed's named channels that may be offered; items without a channel always may.
[[nodiscard]] QStringList allowedChannels(UpdateChannel channel);

/// The user's three update settings.
struct UpdatePrefs {
    static constexpr const char* channelKey = "vantrell.update.channel";
    static constexpr const char* checkKey = "vantrell.update.autoCheck";
    static constexpr const char* installKey = "vantrell.update.autoInstall";

    UpdateChannel channel = UpdateChannel::stable;
    bool autoCheck = true;
    bool autoInstall = true;

    [[nodiscard]] static UpdatePrefs load(const UserDefaults& defaults);
    void save(UserDefaults& defaults) const;

    /// Whether an update that is found silently is also downloaded and prepared.
    [[nodiscard]] bool autoInstallActive() const { return autoCheck && autoInstall; }
    /// Whether `autoInstall` may be changed.
    [[nodiscard]] bool installEnabled() const { return autoCheck; }

    bool operator==(const UpdatePrefs&) const = default;
};

} // namespace zv
