// A window with a text field. For each key press it prints the routed action and what the key types.
// Tab moves the focus between a button and the field.

#include "base/keys/key_codes.h"
#include "base/keys/key_events.h"
#include "base/keys/shortcut_router.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>

namespace {

using namespace zv;

class KeyPrinter : public QObject {
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) std::cout << receiver->metaObject()->className() << '\n' << std::flush;
        if (event->type() != QEvent::KeyPress) return false;
        const auto& press = static_cast<QKeyEvent&>(*event);
        const auto combo = keyComboOf(press);
        if (!combo || combo->keyCode == KeyCode::tab) return false;

        const auto action = ZVShortcutRouter::action(table_, *combo, true, qobject_cast<QLineEdit*>(receiver), false);
        std::cout << (action ? action->id : "none").toStdString() << ' '
                  << (combo->isPlain() ? press.text() : combo->display()).toStdString() << '\n'
                  << std::flush;
        return true;
    }

    const ZVShortcutTable table_{{{.id = "mute", .defaultKey = ZVKeyCombo{KeyCode::m, 0}},
                                  {.id = "save", .defaultKey = ZVKeyCombo{KeyCode::s, ZVKeyCombo::command}}}};
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    KeyPrinter printer;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    for (QWidget* control : std::initializer_list<QWidget*>{new QPushButton, new QLineEdit}) {
        layout->addWidget(control);
        control->installEventFilter(&printer);
    }
    window.show();
    return QApplication::exec();
}
