/// What the stage shows, as functions of the session and the window's own choices.

#include "session/model/session_model.h"
#include "ui/screens/session/header/link_status.h"
#include "ui/screens/session/stage/artist_stage.h"

namespace zv {
namespace {

bool ownPictureShown(const SessionModel& model, const ArtistViewState& view) {
    return model.cameraAvailable() ? model.cameraOn() : !view.selfHidden();
}

bool swapInForce(const SessionModel& model, const ArtistStage::Video& video, const ArtistViewState& view) {
    return model.videoSwapped() && ArtistStage::swapPossible(model, video, view);
}

} // namespace

bool stageShowsPerson(const SessionModel& model) {
    return model.stage() == StageContent::video || model.stage() == StageContent::lyrics;
}

void toggleSelfView(SessionModel& model, ArtistViewState& view) {
    if (ownPictureShown(model, view)) model.videoSwapped = false;
    if (model.cameraAvailable()) return model.toggleCamera();
    view.selfHidden = !view.selfHidden();
}

bool StageContext::swapPossible() const {
    return ArtistStage::swapPossible(model, video(), view);
}

bool StageContext::swapped() const {
    return swapInForce(model, video(), view);
}

bool StageContext::selfViewOnStage() const {
    return model.stage() != StageContent::waiting || model.cameraOn();
}

bool StageContext::selfPictureShown() const {
    return ownPictureShown(model, view);
}

ArtistStage::Content ArtistStage::content(const SessionModel& model, const Video& video, const ArtistViewState& view) {
    if (model.stage() == StageContent::waiting) return Content::waiting;
    if (model.stage() == StageContent::project && !model.peerLost()) return Content::project;
    if (swapInForce(model, video, view)) return Content::selfBig;
    if (model.remoteVideo() == RemoteVideo::off || !video) return Content::cameraOff;
    if (video->detached) return Content::detached;
    if (model.reconnecting()) return Content::dropping;
    return model.remoteShare() ? Content::share : Content::video;
}

bool ArtistStage::swapPossible(const SessionModel& model, const Video& video, const ArtistViewState& view) {
    return stageShowsPerson(model) && video && !video->detached && ownPictureShown(model, view);
}

bool ArtistStage::bigDimmed(const SessionModel& model, const Video& video, const ArtistViewState& view) {
    const bool poor = LinkStatus::isPoor(model) ||
                      (model.remoteVideo() == RemoteVideo::paused && model.headerLink() == HeaderLink::weak);
    return poor && !model.reconnecting() && !swapInForce(model, video, view);
}

bool ArtistStage::faceShown(const SessionModel& model, const Video& video, const ArtistViewState& view) {
    const bool sharesFace = model.remoteShare() && model.remoteShare()->face;
    return sharesFace && model.remoteVideo() != RemoteVideo::off && !model.reconnecting() && stageShowsPerson(model) &&
           !(video && video->detached) && !swapInForce(model, video, view);
}

std::optional<QString> ArtistStage::caption(const SessionModel& model, const L10n& t, bool hasVideo) {
    if (hasVideo) return t(K::camera_off);
    return model.producerTalking() ? std::nullopt : std::optional(t(K::listening));
}

std::optional<ArtistStage::Plate> ArtistStage::topPlate(const SessionModel& model, const L10n& t) {
    const Banner banner = model.banner();
    if (banner.kind == Banner::Kind::none) return std::nullopt;
    if (banner.kind == Banner::Kind::recording) return Plate{Plate::Kind::recording, t(K::rec, banner.take)};
    if (banner.kind == Banner::Kind::saved) return Plate{Plate::Kind::saved, t(K::saved, banner.take)};
    // The producer counts what it has in whole percent and keeps the last one until it has checked the take, which
    // can take a while once everything is sent: the plate says so, lest it look stuck.
    constexpr std::int64_t kChecking = 99;
    QString text;
    if (banner.percent >= kChecking) {
        text = t(K::uploading_check, banner.take);
    } else if (banner.percent && model.showNumbers()) {
        text = t(PK::pro_uploading, {{"n", QString::number(banner.take)}, {"p", QString::number(*banner.percent)}});
    } else {
        text = t(K::uploading, banner.take);
    }
    return Plate{Plate::Kind::info, text, ZVVantrell::amber};
}

} // namespace zv
