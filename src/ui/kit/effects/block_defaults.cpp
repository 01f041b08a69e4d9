#include "ui/kit/effects/block_defaults.h"

namespace zv {

ZVBlockDefaults blockDefaults(ZVPresetPad& pad, const Live<ZVMixStrings>& strings) {
    return {.values = [&pad] { return pad.defaultValues(); },
            .set = [&pad](const QStringList& keys) { pad.setDefault(keys); },
            .revert = [&pad](const QStringList& keys) { pad.revertDefault(keys); },
            .strings = fieldOf(strings, &ZVMixStrings::defaults)};
}

} // namespace zv
