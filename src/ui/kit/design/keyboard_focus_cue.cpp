#include "ui/kit/design/keyboard_focus_cue.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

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

} // namespace zv
