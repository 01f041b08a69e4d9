// The own camera, for the session and for the settings window, and the state of the producer's video.

#include "session/link/link_backend.h"

#include <utility>

namespace zv {
namespace {

constexpr int kSyntheticWidth = 1280;
constexpr int kSyntheticHeight = 720;
constexpr int kSyntheticFps = 30;

RemoteVideo shownState(ZVVState state) {
    switch (state) {
    case ZVVState::live: return RemoteVideo::live;
    case ZVVState::held: return RemoteVideo::paused;
    case ZVVState::reconnecting: return RemoteVideo::stalled;
    case ZVVState::off: break;
    }
    return RemoteVideo::off;
}

} // namespace

void LinkBackend::switchCamera(bool on) {
    cameraRequest_.renew();
    cameraWanted_ = on;
    // A preview that was still starting gets its answer here: the session's camera now shows in it, or none does.
    if (const auto previewDone = std::exchange(previewDone_, {})) previewDone(on);
    // Stopped first, so that no picture of a preview reaches the producer.
    if (!on) local_->stop();
    local_->setPreviewOnly(false);

    if (on && !synthetic) {
        local_->startCamera(cameraRequest_.guard([this](const std::optional<ZVVideoError>& error) {
            if (error) {
                log_("камера: " + error->text);
                local_->stop();
            }
            cameraWanted_ = !error;
            report(SessionEvents::Camera{!error});
        }));
        return;
    }
    if (on) local_->startSynthetic(kSyntheticWidth, kSyntheticHeight, kSyntheticFps);
    report(SessionEvents::Camera{on});
}

void LinkBackend::setCamera(const std::optional<QString>& id) {
    if (std::exchange(local_->cameraID, id) == id) return;
    if (cameraWanted_ && !synthetic) switchCamera(true);
}

void LinkBackend::setPreviewCamera(bool on, const std::optional<QString>& id, std::function<void(bool)> done) {
    if (cameraWanted_) {
        if (on) done(true);
        return;
    }
    stopPreview();
    if (!on) return;

    local_->cameraID = id;
    local_->setPreviewOnly(true);
    // The test picture stands in for the camera here too, as it does for the session's.
    if (synthetic) {
        local_->startSynthetic(kSyntheticWidth, kSyntheticHeight, kSyntheticFps);
        done(true);
        return;
    }
    previewDone_ = std::move(done);
    local_->startCamera(cameraRequest_.guard([this](const std::optional<ZVVideoError>& error) {
        if (error) {
            local_->setPreviewOnly(false);
            log_("камера (превью): " + error->text);
        }
        if (const auto previewDone = std::exchange(previewDone_, {})) previewDone(!error);
    }));
}

/// Also one that is still starting, whose answer then goes unheard.
void LinkBackend::stopPreview() {
    if (!local_->previewOnly()) return;
    cameraRequest_.renew();
    previewDone_ = nullptr;
    local_->stop();
    local_->setPreviewOnly(false);
}

void LinkBackend::reportRemoteState(ZVVState state) const {
    report(SessionEvents::RemoteVideo{shownState(state)});
}

void LinkBackend::reportRemoteShare(const QRectF& screen, const QRectF& face) const {
    const RemoteShare share{.face = !face.isEmpty()};
    report(SessionEvents::RemoteShare{screen.isEmpty() ? std::nullopt : std::optional(share)});
}

} // namespace zv
