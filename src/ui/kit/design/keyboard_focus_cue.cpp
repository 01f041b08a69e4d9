#include "ui/kit/design/keyboard_focus_cue.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <utility>

namespace zv {

ZVKeyboardFocusCue& ZVKeyboardFocusCue::shared() {
    static auto* cue = new ZVKeyboardFocusCue;
    return *cue;
}

void ZVKeyboardFocusCue::handle(Input input) {
    if (input != Input::otherKey) visible.set(input == Input::tab);
}

void ZVKeyboardFocusCue::install() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool ZVKeyboardFocusCue::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        handle(key == Qt::Key_Tab || key == Qt::Key_Backtab ? Input::tab : Input::otherKey);
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) handle(Input::mouseDown);
    }
    return false;
}

namespace {

/// Sets its flag as the widget that it watches takes the keyboard and loses it.
class KeyboardWatch : public QObject {
public:
    KeyboardWatch(QWidget* watched, std::shared_ptr<Observable<bool>> flag) : QObject(watched), flag_(std::move(flag)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) *flag_ = true;
        if (event->type() == QEvent::FocusOut) *flag_ = false;
        return false;
    }

private:
    std::shared_ptr<Observable<bool>> flag_;
};

} // namespace

std::shared_ptr<Observable<bool>> keyboardOnAnyOf(std::initializer_list<QWidget*> widgets) {
    auto on = std::make_shared<Observable<bool>>(false);
    for (QWidget* widget : widgets) new KeyboardWatch(widget, on);
    return on;
}

} // namespace zv
