#pragma once

#include "ui/kit/design/view.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

class MeterHub;

/// The foot of the session layout. Faders and status on the left and the buttons on the right get the same
/// width, so that the microphone button stays in the middle.
class ArtistBottomBar : public View {
public:
    ArtistBottomBar(SessionModel& model, const SessionTexts& t, MeterHub& hub, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Observable<int> side_;
    Observable<int> statusWidth_;
};

} // namespace zv
