#include "ui/kit/video/video_views.h"

#include "ui/kit/video/face_focus.h"

namespace zv {

ZVVideoView::ZVVideoView(const Options& options, QWidget* parent) : ZVVMetalView(nullptr, parent) {
    apply(options);
}

ZVVideoView::ZVVideoView(std::function<Options()> options, QWidget* parent) : ZVVMetalView(nullptr, parent) {
    observe(this, [this, options = std::move(options)] { apply(options()); });
}

void ZVVideoView::apply(const Options& options) {
    setBus(options.bus);
    setMirrored(options.mirrored);
    setFill(options.fill);
    setBackdrop(options.backdrop);
    setStrongBlur(options.strongBlur);
    setCornerRadius(options.cornerRadius);
    focus_ = options.focus;
    steering_ = focus_ ? focus_->attach(*this) : nullptr;
}

ZVShareFaceView::ZVShareFaceView(ZVVBusPtr bus, QWidget* parent) : ZVVMetalView(std::move(bus), parent) {
    setFaceCircle(true);
}

} // namespace zv
