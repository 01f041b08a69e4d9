#pragma once

#include "ui/kit/effects/mix_panel.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

class ArtistViewState;
class MeterHub;

/// The performer's own mix: presets, effects and a strip for each cue channel.
class SoundDrawer : public ZVMixPanel {
public:
    /// Without a `view` no effect can be opened; with one, the open effect closes with the drawer.
    SoundDrawer(SessionModel& model, const SessionTexts& t, MeterHub& hub, const Live<bool>& isShort,
                ArtistViewState* view, QWidget* parent = nullptr);
    ~SoundDrawer() override;

    [[nodiscard]] static ZVPresetBar::Labels presetLabels(const SessionTexts& t);
    /// What a cue channel is called; `me` is the performer's name.
    [[nodiscard]] static QString name(const QString& channel, const L10n& t, const QString& me);

private:
    ArtistViewState* view_;
};

} // namespace zv
