#pragma once

#include "support/qt/manual_clock.h"
#include "ui/kit/effects/fx_parameters.h"
#include "ui/kit/effects/mix_fx_row.h"

#include <set>

namespace zv::test {

/// Owns the effect values as a session does, and records what the views write.
struct FxHost {
    bool write(const QString& key, double value) {
        written.insert(key);
        values.edit()[key] = value;
        for (const auto& [knob, gain] : ZVFxPresets::sameScale) {
            if (key == gain) values.edit()[knob] = value;
        }
        return true;
    }

    SharedFxParameters parameters() {
        return std::make_shared<FxParameters>(values, std::bind_front(&FxHost::write, this), clock);
    }

    ZVMixFxRow::Options rowOptions() {
        return {.values = values,
                .strings = strings,
                .open = bindTo(open),
                .defaults = blockDefaults(pad, strings),
                .write = std::bind_front(&FxHost::write, this),
                .clock = &clock};
    }

    ManualClock clock;
    Observable<FxValues> values{ZVFxPresets::defaults()};
    Observable<ZVMixStrings> strings{ZVMixStrings::forLang(ZVLang::en)};
    Observable<std::optional<ZVMixGroup>> open;
    std::set<QString> written;
    ZVPresetPad pad{{},
                    [this] { return values(); },
                    [this](const FxValues& loaded) { values = loaded; },
                    [](const ZVFxPresets&) {},
                    [this] { return clock.uptime(); }};
};

} // namespace zv::test
