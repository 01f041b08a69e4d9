#include "ui/screens/session/windows/window_arranger.h"

#include "runtime/event_loop.h"
#include "runtime/listeners.h"
#include "ui/kit/chrome/title_bar.h"
#include "ui/kit/design/layout.h"
#include "ui/screens/session/windows/window_fit.h"
#include "ui/screens/session/windows/window_frames.h"

#include <QEvent>

#include <memory>

namespace zv {

WindowArranger& WindowArranger::shared() {
    static WindowArranger arranger;
    return arranger;
}

void WindowArranger::setUpMain(QWidget* window, UserDefaults& defaults, std::function<void(QSize)> leastContent) {
    main_ = window;
    zvApplyDarkTitleBar(window);

    const double chrome = windowChrome(window);
    const std::optional<QRectF> saved = FrameAutosave::savedFrame(defaults, mainAutosave);
    const QRectF visible = visibleFrame(window, saved);
    const QRectF frame = WindowFit::launchFrame(saved, visible, chrome);
    setWindowFrame(window, frame, chrome);
    new FrameAutosave(window, defaults, mainAutosave, chrome);
    // Placed again for the window manager's real frame as soon as it can be read, whichever event first lets it: an
    // activation alone may come before the frame, and then none after it.
    auto least = std::make_shared<QSize>();
    placeAgainOnceFramed(
        window, visibleArea(window, saved),
        [saved, visible, leastContent, least](double chrome, double sides) {
            // The frame's borders take their width from the screen too, and a least size as wide as the screen would
            // push them, or a maximized window, off it.
            const QRectF room = visible.adjusted(0, 0, -sides, 0);
            *least = WindowFit::minContent(room, chrome).toSize();
            leastContent(*least);
            return WindowFit::launchFrame(saved, room, chrome);
        },
        [leastContent, least](QSize inside) { leastContent(least->boundedTo(inside)); });

    // The first layout pass may have given the window another size.
    post([self = QPointer(this), shown = QPointer(window), frame, chrome] {
        if (shown && !shown->isFullScreen() && windowFrame(shown, chrome) != frame)
            setWindowFrame(shown, frame, chrome);
        if (self) self->placeAux();
    });
    placeAux();
    leastContent(WindowFit::minContent(visible, chrome).toSize());
}

void WindowArranger::showAux(const QString& title, QWidget* content) {
    if (aux_) {
        delete content;
        return bringToFront(aux_);
    }
    aux_ = box(column({}, {content}));
    aux_->setAttribute(Qt::WA_DeleteOnClose);
    aux_->setAttribute(Qt::WA_QuitOnClose, false);
    aux_->setWindowTitle(title);
    aux_->setFixedSize(aux_->sizeHint());
    zvApplyDarkTitleBar(aux_);
    auxPlaced_ = false;
    placeAux();
    if (!auxPlaced_) aux_->show();
}

void WindowArranger::placeAux() {
    if (auxPlaced_ || !main_ || !aux_) return;
    auxPlaced_ = true;
    const double chrome = windowChrome(main_);
    const auto [frame, placement] =
        WindowFit::auxFrame(windowFrame(aux_, chrome).size(), windowFrame(main_, chrome), visibleFrame(main_));
    aux_->setWindowFlag(Qt::WindowStaysOnTopHint, placement == WindowFit::AuxPlacement::over);
    setWindowFrame(aux_, frame, chrome);
    aux_->show();
    aux_->raise();
    bringToFront(main_);
}

WindowHook::WindowHook(QWidget* view, std::function<void(QWidget*)> onWindow)
    : QObject(view), onWindow_(std::move(onWindow)) {
    view->installEventFilter(this);
}

bool WindowHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) callOnce(onWindow_, static_cast<QWidget*>(watched)->window());
    return false;
}

void bringToFront(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace zv
