#pragma once

#include "ui/kit/design/view.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

class MeterHub;

/// The performer's own voice, the backing track and the click, each a fader over its meter.
class BottomFaders : public View {
public:
    /// `track` is the length of the faders.
    BottomFaders(SessionModel& model, const SessionTexts& t, MeterHub& hub, Live<int> track, QWidget* parent = nullptr);
};

} // namespace zv
