#pragma once

#include "ui/kit/design/layout.h"
#include "ui/kit/meters/meter_source.h"

namespace zv {

/// One mixer channel: name, dB field, pan, fader with its meter, mute and solo.
class ZVChannelStrip : public Panel {
    Q_OBJECT

public:
    struct Labels {
        LiveText volume;
        LiveText pan;
        LiveText mute;
        LiveText solo;
        LiveText muteTitle;
        LiveText soloTitle;
        LiveText unit;
    };

    struct Channel {
        LiveText name;
        Binding<double> db;
        Binding<int> pan;
        Binding<bool> mute;
        Binding<bool> solo;
        ZVStereoSource* meter = nullptr;
        Live<bool> silent = false; ///< The channel carries no signal.
        Labels labels;
        Live<ZVRGB> nameColor = ZVVantrell::textDim;
        Live<int> nameRows = 1;
        /// Told when a drag of the fader ("vol") or the pan knob ("pan") begins and ends.
        std::function<void(const QString& key, bool editing)> onEditing = {};
    };

    explicit ZVChannelStrip(const Channel& channel, QWidget* parent = nullptr);

protected:
    void environmentChanged() override;

private:
    QBoxLayout* nameAndLevel_;
    QBoxLayout* head_; ///< The former and the pan knob.
};

} // namespace zv
