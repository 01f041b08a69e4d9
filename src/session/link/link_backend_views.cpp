// The video views that the link offers the windows. The factories may outlive the link.

#include "session/link/link_backend.h"
#include "ui/kit/video/rounded_video_view.h"

namespace zv {

ViewFactory LinkBackend::previewView() {
    return [this, alive = lifetime_.token(), bus = local_->bus()] {
        return makeRoundedVideoView({.bus = bus, .mirrored = alive.expired() || mirror(), .fill = true});
    };
}

PerformerVideoViews LinkBackend::views() {
    const auto producer = [this](ZVVideoView::Options options) -> ViewFactory {
        options.bus = video_.remoteBus();
        return std::bind_front(makeRoundedVideoView, options);
    };
    const auto own = [this](ZVVideoView::Options options) -> ViewFactory {
        options.bus = local_->bus();
        return [this, alive = lifetime_.token(), options]() mutable {
            if (alive.expired() || !showSelf()) return new QWidget;
            options.mirrored = mirror();
            return makeRoundedVideoView(options);
        };
    };
    return {.remote = producer({}),
            .me = own({.fill = true}),
            .backdrop = producer({.fill = true, .backdrop = true}),
            .meFit = own({}),
            .meBackdrop = own({.fill = true, .backdrop = true}),
            .meAlways = previewView(),
            .face = [bus = video_.remoteBus()] { return new ZVShareFaceView(bus); },
            .dropBackdrop = producer({.fill = true, .backdrop = true, .strongBlur = true})};
}

} // namespace zv
