#include "ui/kit/chrome/live_preview.h"

#include "ui/kit/design/live.h"

#include <QEvent>

namespace zv {

ZVLivePreview::ZVLivePreview(QWidget* view, std::function<void(bool)> set) : QObject(view), set_(std::move(set)) {
    view->installEventFilter(this);
    switchTo(view->isVisible());
}

ZVLivePreview::~ZVLivePreview() {
    switchTo(false);
}

void ZVLivePreview::restart() {
    if (on_) callHost(set_, true);
}

bool ZVLivePreview::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Show) switchTo(true);
    // A spontaneous one means that the window was only minimised.
    if (event->type() == QEvent::Hide && !event->spontaneous()) switchTo(false);
    return false;
}

void ZVLivePreview::switchTo(bool on) {
    if (std::exchange(on_, on) != on) callHost(set_, on);
}

} // namespace zv
