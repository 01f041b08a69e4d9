#pragma once

#include "ui/kit/design/view.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

/// A video that fills the stage; a portrait one stands in the middle, over its backdrop.
class FramedVideo : public View {
public:
    /// `backdrop` may be empty. `aspect` is width by height.
    FramedVideo(ViewFactory main, ViewFactory backdrop, const Live<std::optional<double>>& aspect,
                QWidget* parent = nullptr);
};

/// The performer on the stage itself, after a swap: the own camera, or a card with the own initial.
class SelfBig : public View {
public:
    SelfBig(const SessionModel& model, const SessionTexts& t, const LiveVideo& video, QWidget* parent = nullptr);
};

} // namespace zv
