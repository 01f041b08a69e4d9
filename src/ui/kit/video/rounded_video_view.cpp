#include "ui/kit/video/rounded_video_view.h"

#include "ui/kit/chrome/video_frames.h"

namespace zv {

QWidget* makeRoundedVideoView(const ZVVideoView::Options& options) {
    return new ZVVideoCorner([rounded = options](double radius) mutable {
        rounded.cornerRadius = radius;
        return new ZVVideoView(rounded);
    });
}

} // namespace zv
