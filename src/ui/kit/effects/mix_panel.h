#pragma once

#include "ui/kit/design/layout.h"
#include "ui/kit/effects/preset_bar.h"

#include <optional>
#include <vector>

namespace zv {

/// A mix on one plate: title, presets, effects and channel strips. With four strips it fits 360 by 424;
/// more height goes to the faders.
class ZVMixPanel : public Panel {
public:
    struct Presets {
        ZVPresetPad* pad;
        ZVPresetBar::Labels labels;
        LiveText hint;
    };

    struct Options {
        LiveText title;
        std::optional<Presets> presets = {};
        QWidget* fx = nullptr;      ///< A `ZVMixFxRow`.
        LiveText message = {};      ///< Takes no room while empty.
        Live<bool> isShort = false; ///< The compact form: tighter, with short strips and no hint.
        ZVRGB background = ZVVantrell::panel;
        double backgroundOpacity = 1;
        QWidget* trailing = nullptr; ///< At the end of the title's row.
        std::vector<QWidget*> strips = {};
    };

    explicit ZVMixPanel(const Options& options, QWidget* parent = nullptr);

    /// What the content asks for; lower than its least height, the content scrolls.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QWidget* content_;
};

} // namespace zv
