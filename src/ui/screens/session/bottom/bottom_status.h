#pragma once

#include "ui/kit/design/view.h"
#include "ui/screens/session/session_texts.h"
#include "ui/screens/texts/performer_controls.h"

namespace zv {

/// Talks to the producer while it is held. It looks selected while the model really talks.
class TalkButton : public PillButton {
public:
    TalkButton(SessionModel& model, const SessionTexts& t, QWidget* parent = nullptr);
    ~TalkButton() override;

protected:
    void pressBegan() override;
    void pressEnded(bool completed) override;

private:
    SessionModel& model_;
    bool held_ = false;
};

/// Says in one sentence whether the producer hears the performer, over a hint or the talk button. While it stands
/// `over` the faders, in a row of its own, its texts are cut to one line.
class BottomStatus : public View {
public:
    BottomStatus(SessionModel& model, const SessionTexts& t, Live<int> width, Live<bool> over = false,
                 QWidget* parent = nullptr);

    /// Empty while the microphone is open but the producer's side is not there yet, or is lost.
    [[nodiscard]] static QString state(const SessionModel& model, const L10n& t);
    /// Of `text` on one line.
    [[nodiscard]] static int textWidth(const QString& text);
    [[nodiscard]] static QString firstName(const L10n& t);
};

} // namespace zv
