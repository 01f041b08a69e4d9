#pragma once

#include "base/audio/preset_pad.h"
#include "runtime/clock.h"
#include "ui/kit/design/view.h"

namespace zv {

/// The three preset slots and the save button. It ticks its pad while that animates.
class ZVPresetBar : public View {
public:
    struct Labels {
        LiveText save;
        std::function<QString(int slot)> slot;
        std::function<QString(int slot)> help;
        LiveText loaded;
        LiveText changed;
    };

    static constexpr double kTickSeconds = 0.03;

    /// `pad` has to outlive the bar.
    ZVPresetBar(ZVPresetPad& pad, const Labels& labels, Clock& clock = systemClock(), QWidget* parent = nullptr);
    ~ZVPresetBar() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tickWhileAnimating();
    void letGo();

    ZVPresetPad& pad_;
    Clock& clock_;
    Timer ticks_;
};

} // namespace zv
