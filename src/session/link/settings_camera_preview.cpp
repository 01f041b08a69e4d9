#include "session/link/settings_camera_preview.h"

#include "ui/kit/video/rounded_video_view.h"

namespace zv {
namespace {

constexpr int kSyntheticWidth = 640;
constexpr int kSyntheticHeight = 360;
constexpr int kSyntheticFps = 15;

} // namespace

void SettingsCameraPreview::set(bool on, LinkBackend* link, const std::optional<QString>& id,
                                std::function<void(bool)> done) {
    request_.renew();
    if (on && !link) {
        startOwn(id, std::move(done));
        return;
    }
    own_.stop();
    if (link) link->setPreviewCamera(on, id, std::move(done));
}

void SettingsCameraPreview::startOwn(const std::optional<QString>& id, std::function<void(bool)> done) {
    if (synthetic) {
        own_.startSynthetic(kSyntheticWidth, kSyntheticHeight, kSyntheticFps);
        done(true);
        return;
    }
    own_.cameraID = id;
    own_.startCamera(request_.guard([this, done = std::move(done)](const std::optional<ZVVideoError>& error) {
        if (error) log("камера (превью): " + error->text);
        done(!error);
    }));
}

ViewFactory SettingsCameraPreview::view(LinkBackend* link, bool mirrored) const {
    if (link) return link->previewView();
    return std::bind_front(makeRoundedVideoView,
                           ZVVideoView::Options{.bus = own_.bus(), .mirrored = mirrored, .fill = true});
}

} // namespace zv
