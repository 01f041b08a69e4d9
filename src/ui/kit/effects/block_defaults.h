#pragma once

#include "base/audio/preset_pad.h"
#include "ui/kit/design/live.h"
#include "ui/kit/effects/mix_strings.h"

#include <functional>

namespace zv {

/// The values that the performer chose for a block's reset to go back to.
struct ZVBlockDefaults {
    Live<FxValues> values; ///< A key that it lacks has its factory value.
    std::function<void(const QStringList& keys)> set;
    std::function<void(const QStringList& keys)> revert;
    Live<ZVBlockDefaultsStrings> strings;
};

/// The defaults that `pad` keeps. The pad has to outlive the views that are given them.
[[nodiscard]] ZVBlockDefaults blockDefaults(ZVPresetPad& pad, const Live<ZVMixStrings>& strings);

} // namespace zv
