#pragma once

#include "runtime/clock.h"
#include "ui/kit/design/view.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

class MeterHub;

/// The large microphone button. During a take only a hold closes the microphone, and its ring shows the hold.
class MicHeroButton : public View {
public:
    MicHeroButton(SessionModel& model, const SessionTexts& t, MeterHub& hub, QWidget* parent = nullptr);

    /// The text of its quick-help card.
    [[nodiscard]] static QString micHelp(const SessionModel& model, const L10n& t);

private:
    void followHold(const SessionModel& model);

    Observable<double> hold_;
    Timer frames_; ///< Runs only during a hold.
};

} // namespace zv
