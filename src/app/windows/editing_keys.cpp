#include "app/windows/editing_keys.h"

#include "base/keys/key_events.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <array>

namespace zv {
namespace {

constexpr std::array kEditingKeys{QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
                                  QKeySequence::Paste,     QKeySequence::Undo, QKeySequence::Redo};

bool isEditingKey(const QKeyEvent& press) {
    return std::ranges::any_of(kEditingKeys, [&press](QKeySequence::StandardKey key) { return press.matches(key); });
}

} // namespace

EditingKeysByPlace::EditingKeysByPlace(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool EditingKeysByPlace::eventFilter(QObject* watched, QEvent* event) {
    // The text hears of the key first as an offer to take it before the window's shortcuts, then as the press.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    // Only where the key arrives: on its way up to the window it is no longer the text's.
    if (watched != QApplication::focusWidget()) return false;
    auto& press = static_cast<QKeyEvent&>(*event);
    const auto meaning = latinMeaningOf(press);
    if (!meaning) return false;
    QKeyEvent latin(press.type(), (*meaning)[0].key(), press.modifiers(), press.nativeScanCode(),
                    press.nativeVirtualKey(), press.nativeModifiers(), press.text(), press.isAutoRepeat(),
                    press.count());
    if (!isEditingKey(latin)) return false;
    // Straight to the text, which then takes it or leaves the press to go on as it came, to the window and its menus:
    // sent the usual way, a press that it left would go up once more, to be handled twice.
    latin.ignore();
    static_cast<QObject*>(static_cast<QWidget*>(watched))->event(&latin);
    if (!latin.isAccepted()) return false;
    press.accept();
    return true;
}

} // namespace zv
