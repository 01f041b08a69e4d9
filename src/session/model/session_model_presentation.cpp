/// What the header, the stage and the banner show, derived afresh at each read.

#include "session/model/session_model.h"

#include <algorithm>

namespace zv {

bool SessionModel::showsProducer() const {
    return producerHere() || (producerWasHere() && !producerQuit());
}

bool SessionModel::peerLost() const {
    return producerWasHere() && !producerQuit() && !talkPresent() && (!producerPresent() || talkWasPresent_());
}

bool SessionModel::bothLost() const {
    return bothSeen_() && !producerQuit() && !hasLeft() && !(talkUp() && linked() && producerPresent());
}

bool SessionModel::reconnecting() const {
    return peerLost() || (remoteVideo() == RemoteVideo::stalled && !producerQuit());
}

HeaderLink SessionModel::headerLink() const {
    if (peerLost() || bothLost()) return HeaderLink::reconnecting;
    // A weak link is one that carries something; one that is down is connecting again.
    if (weakShown() && (linked() || talkPresent())) return HeaderLink::weak;
    if (talkPresent() && !(linked() && producerPresent()))
        return talk->link == TalkLink::weak ? HeaderLink::weak : HeaderLink::ok;
    if (linked()) return producerPresent() ? HeaderLink::ok : HeaderLink::selfOnly;
    if (cardRate->kind == CardRate::Kind::switching) return HeaderLink::reconnecting;
    return connectingOverdue() ? HeaderLink::connectingLong : HeaderLink::connecting;
}

Connection SessionModel::connection() const {
    if (linked()) return Connection::linked;
    if (linkRefused()) return Connection::refused;
    return connectingOverdue() ? Connection::connectingLong : Connection::connecting;
}

bool SessionModel::recordWait() const {
    return talkPresent() && !hasLeft() && connection() == Connection::connectingLong;
}

std::optional<int> SessionModel::sessionTimeShown() const {
    return linked() || talkUp() ? sessionSeconds() : std::nullopt;
}

bool SessionModel::lyricsAvailable() const {
    return showsProducer() && choice(ParamKey::scene) == SceneKind::lyrics && (lyrics() || noteShownByProducer());
}

bool SessionModel::textOpen() const {
    return lyricsAvailable() ? !lyricsHidden() : textEmptyOpen() && !hasLeft();
}

StageContent SessionModel::stage() const {
    if (!showsProducer()) return StageContent::waiting;
    if (lyricsAvailable() && !lyricsHidden()) return StageContent::lyrics;
    return choice(ParamKey::scene) == SceneKind::project ? StageContent::project : StageContent::video;
}

std::optional<StageLine> SessionModel::stageLine() const {
    if (!flag(ParamKey::mic)) return StageLine::micOff;
    if (!producerHere()) return std::nullopt;
    return producerTalking() ? StageLine::talking : StageLine::heard;
}

std::optional<CenterCard> SessionModel::centerCard() const {
    if (isRecording()) return std::nullopt;
    if (stage() == StageContent::waiting) return CenterCard::waiting(connection());
    if (producerPresent() && !talkPresent() && connection() == Connection::connectingLong) return CenterCard::lost();
    return std::nullopt;
}

Banner SessionModel::banner() const {
    if (isRecording()) return Banner::recording(*recordingTake());
    if (savedTake() && savedAt() && clock_.now() - *savedAt() < savedBannerSeconds) return Banner::saved(*savedTake());
    if (uploading->empty()) return {};
    const auto& [take, percent] = *uploading->rbegin();
    return Banner::uploading(take, percent);
}

std::optional<SessionFormat> SessionModel::shownFormat() const {
    return dawIO() == false ? std::nullopt : format();
}

bool SessionModel::updateBlocked(bool hasSession) const {
    return (hasSession && !hasLeft()) || isRecording() || !uploading->empty();
}

} // namespace zv
