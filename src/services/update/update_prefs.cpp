#include "services/update/update_prefs.h"

#include "runtime/raw_values.h"

namespace zv {

QString rawValue(UpdateChannel channel) {
    return channel == UpdateChannel::beta ? "beta" : "stable";
}

std::optional<UpdateChannel> parseUpdateChannel(const QString& text) {
    return caseNamed(text, kAllUpdateChannels);
}

QStringList allowedChannels(UpdateChannel channel) {
    return channel == UpdateChannel::beta ? QStringList{rawValue(channel)} : QStringList{};
}

UpdatePrefs UpdatePrefs::load(const UserDefaults& defaults) {
    return {
        .channel = parseUpdateChannel(defaults.text(channelKey).value_or("")).value_or(UpdateChannel::stable),
        .autoCheck = jsonBool(defaults.value(checkKey)).value_or(true),
        .autoInstall = jsonBool(defaults.value(installKey)).value_or(true),
    };
}

void UpdatePrefs::save(UserDefaults& defaults) const {
    defaults.set(channelKey, rawValue(channel));
    defaults.set(checkKey, autoCheck);
    defaults.set(installKey, autoInstall);
}

} // namespace zv
