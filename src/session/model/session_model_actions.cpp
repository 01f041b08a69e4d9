/// The performer's buttons: microphone, talk, text and camera.

#include "session/model/session_model.h"

#include <algorithm>

namespace zv {

void SessionModel::toggleMic() {
    set(ParamKey::mic, ParamValue::flag(!flag(ParamKey::mic)));
}

void SessionModel::micTap() {
    const bool endsAHold = std::exchange(holdConsumed_, false);
    if (!endsAHold && !micNeedsHold()) toggleMic();
}

void SessionModel::micPressBegan() {
    holdConsumed_ = false;
    if (hasLeft() || micHoldStarted() || !micNeedsHold()) return;
    micHoldStarted = clock_.now();
    holdTask_ = wakeAfter(micHoldSeconds, &SessionModel::micHoldTick);
}

void SessionModel::micHoldTick() {
    if (!flag(ParamKey::mic)) micHoldStarted = std::nullopt;
    if (!hasLasted(micHoldStarted(), micHoldSeconds, holdTask_, &SessionModel::micHoldTick)) return;
    micHoldStarted = std::nullopt;
    holdConsumed_ = true;
    set(ParamKey::mic, ParamValue::flag(false));
}

void SessionModel::micPressEnded() {
    if (micHoldStarted() && micNeedsHold()) showMicHoldNotice();
    holdTask_.cancel();
    micHoldStarted = std::nullopt;
}

void SessionModel::showMicHoldNotice() {
    micHoldNotice = true;
    noticeTask_ = clock_.after(micNoticeSeconds, [this] { micHoldNotice = false; });
}

std::optional<double> SessionModel::micHoldFraction(double at) const {
    if (!micHoldStarted()) return std::nullopt;
    return std::clamp((at - *micHoldStarted()) / micHoldSeconds, 0.0, 1.0);
}

void SessionModel::talkBegan() {
    if (talkButtonEnabled() && talkHeld.set(true)) backend_->send(PerformerCommands::TalkHold{true});
}

void SessionModel::talkLatch() {
    talkBegan();
    talkLatched = talkHeld();
}

void SessionModel::talkEnded() {
    talkLatched = false;
    if (talkHeld.set(false)) backend_->send(PerformerCommands::TalkHold{false});
}

void SessionModel::toggleLyrics() {
    bool opened = false;
    if (lyricsAvailable()) {
        opened = lyricsHidden();
        lyricsHidden = !opened;
    } else {
        opened = !textEmptyOpen();
        textEmptyOpen = opened;
    }
    if (opened) lyricsBadge = false;
    reportNoteScreen();
}

void SessionModel::setTextOpen(bool open) {
    if (open != textOpen()) toggleLyrics();
}

void SessionModel::toggleCamera() {
    if (!hasLeft()) backend_->send(PerformerCommands::Camera{!cameraOn()});
}

} // namespace zv
