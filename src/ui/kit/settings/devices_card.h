#pragma once

#include "ui/kit/settings/settings_layout.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

struct ZVDevicesStrings {
    LiveText devices; ///< The card's title.
    LiveText output;
    LiveText input;
    LiveText buffer;
    LiveText latency;
    LiveText revert;
    LiveText apply;
    LiveText talkback;
    std::function<QString(int)> samples; ///< A buffer size as text.
};

/// A hint with a revert and an apply button, under a hairline. Both act only while something is pending.
class ZVSettingsApplyBar : public View {
public:
    struct Options {
        LiveText hint;
        LiveText revertTitle;
        LiveText applyTitle;
        Live<bool> clean; ///< Nothing waits to be applied.
        Live<bool> enabled;
        Action revert;
        Action apply;
    };

    explicit ZVSettingsApplyBar(const Options& options, QWidget* parent = nullptr);
};

/// The audio devices and the buffer size. Every choice goes to the host as a pending one; only `apply`
/// makes it take effect.
class ZVSettingsDevicesCard : public ZVSettingsCard {
public:
    /// An entry may have no identifier, as "the same as the input" has.
    using DeviceID = std::optional<QString>;
    using PickDevice = std::function<void(DeviceID)>;

    /// One device pop-up. It is disabled without options.
    struct Pop {
        QString value;
        std::vector<std::pair<DeviceID, QString>> options;
        bool warn = false;
    };

    struct Options {
        ZVDevicesStrings strings;
        Live<Pop> out;
        Live<Pop> inp;
        Live<std::optional<Pop>> talk; ///< Its row shows only while there is one.
        Live<int> buffer;
        Live<std::vector<int>> sizes;
        LiveText latency;
        LiveText hint;
        Live<bool> clean;
        Live<bool> enabled;
        PickDevice pickOut;
        PickDevice pickIn;
        PickDevice pickTalk;
        std::function<void(int)> pickBuffer;
        Action revert;
        Action apply;
    };

    explicit ZVSettingsDevicesCard(const Options& options, QWidget* parent = nullptr);
};

} // namespace zv
