#pragma once

#include "ui/kit/video/video_views.h"

namespace zv {

/// A new view with these options, whose corners follow the radius of its surroundings.
[[nodiscard]] QWidget* makeRoundedVideoView(const ZVVideoView::Options& options);

} // namespace zv
