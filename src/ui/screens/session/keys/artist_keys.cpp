/// From the application's key events to shortcuts, and the two keys that are held.

#include "ui/screens/session/keys/artist_keys.h"

#include "base/keys/key_events.h"
#include "base/keys/shortcut_router.h"
#include "session/model/session_model.h"
#include "ui/screens/session/notepad/notepad_text.h"
#include "ui/screens/session/notepad/notepad_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace zv {
namespace {

/// X11 sends an auto-repeat as a release and a press of one timestamp, and Qt marks them as such only if it has
/// both at hand, which on a busy machine it may not. So a held key's release waits this long for its press.
constexpr double kRepeatGraceSeconds = 0.02;

QWidget* widgetOf(const QWindow& window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == &window) return widget;
    }
    return nullptr;
}

bool typesText() {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    // A password entry turns the input method off, and a spin box or a combo box keeps its editor behind it.
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
    if (const auto* edit = qobject_cast<const QTextEdit*>(focus)) return !edit->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    return focus->testAttribute(Qt::WA_InputMethodEnabled);
}

/// The text that has the keyboard and the controls that work on it, such as a notepad's format bar: a click there
/// keeps the typing going.
const QWidget* typingArea(const QWidget* focus) {
    for (const QWidget* widget = focus; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget->property(ArtistKeys::typingAreaProperty).toBool()) return widget;
    }
    return focus;
}

/// Whether a press on `pressed` moves the keyboard there, as Qt gives it to the first control of the press's
/// ancestors that takes a click's focus.
bool takesClickFocus(const QWidget* pressed) {
    for (const QWidget* widget = pressed; widget; widget = widget->parentWidget()) {
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) return true;
        if (widget->isWindow()) break;
    }
    return false;
}

} // namespace

ArtistKeys::ArtistKeys()
    : exportNote([](SessionModel& model, const NoteTab& tab, bool pdf, const L10n& t) {
          // Lets the key event finish before the dialog takes the focus.
          post([session = model.weak_from_this(), tab, pdf, t] {
              if (const auto alive = session.lock()) NotepadText::exportTab(tab, pdf, *alive, t);
          });
      }) {}

ArtistKeys& ArtistKeys::shared() {
    static ArtistKeys keys;
    return keys;
}

void ArtistKeys::install(SessionModel& model, std::shared_ptr<ArtistViewState> view, const L10n& strings,
                         const QWidget& screen) {
    attach(model, std::move(view), strings);
    mainWindow_ = screen.window();
    if (desktop_) return;
    QCoreApplication::instance()->installEventFilter(this);
    watchSleep();
}

void ArtistKeys::watchSleep() {
    const auto endTalk = [this] {
        if (const auto model = model_.lock()) model->talkEnded();
    };
    desktop_.emplace([sender = mailbox_.sender(), endTalk](os::DesktopEvent event) {
        if (event == os::DesktopEvent::willSleep) sender.post(endTalk);
    });
}

void ArtistKeys::attach(SessionModel& model, std::shared_ptr<ArtistViewState> view, const L10n& strings) {
    if (model_.lock().get() != &model) {
        release();
        gesture_.reset();
    }
    model_ = model.weak_from_this();
    view_ = std::move(view);
    strings_ = strings;
}

void ArtistKeys::release() {
    finishRelease();
    const auto forgotten = std::exchange(held_, {});
    const auto model = model_.lock();
    if (!model) return;
    if (!model->talkLatched()) model->talkEnded();
    if (std::ranges::any_of(forgotten, [](const auto& key) { return key.second.action == ArtistShortcut::mic; }))
        model->micPressEnded();
}

bool ArtistKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        return escapeLeftAlone(*static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event));
    // A key event reaches its window once, but then every widget that it is passed on to.
    if (!watched->isWindowType()) return false;
    switch (event->type()) {
    case QEvent::FocusOut: release(); return false;
    case QEvent::MouseButtonPress:
        pressedOutsideTyping(*static_cast<QWindow*>(watched), *static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return handle(*static_cast<QWindow*>(watched), *static_cast<QKeyEvent*>(event));
    default: return false;
    }
}

bool ArtistKeys::handle(const QWindow& window, QKeyEvent& event) {
    const auto answered = std::exchange(answered_, std::nullopt);
    if (event.type() == QEvent::KeyRelease) return keyReleased(event);
    if (event.type() == QEvent::KeyPress)
        return answered && answered->first == event.key() ? answered->second : keyPressed(window, event);

    const bool used = keyPressed(window, event);
    answered_ = {event.key(), used};
    if (used) event.accept(); // Keeps the key from a menu item that has it too.
    return used;
}

bool ArtistKeys::keyPressed(const QWindow& window, const QKeyEvent& event) {
    const QWidget* widget = widgetOf(window);
    const std::optional<ZVKeyCombo> combo = keyComboOf(event);
    if (combo && pendingRelease_ && pendingRelease_->keyCode == combo->keyCode &&
        pendingRelease_->timestamp == event.timestamp()) {
        pendingRelease_.reset();
        return true;
    }
    finishRelease();
    if (!combo || !widget || !takesShortcuts(*widget)) return false;
    return down(*combo, {.isRepeat = event.isAutoRepeat(),
                         .time = static_cast<double>(event.timestamp()) / 1000,
                         .textInput = typesText(),
                         .windowKey = widget->isActiveWindow(),
                         .notepadWindow = widget == NotepadWindow::shared().window()});
}

void ArtistKeys::pressedOutsideTyping(const QWindow& window, const QMouseEvent& press) const {
    QWidget* focus = QApplication::focusWidget();
    QWidget* widget = widgetOf(window);
    if (!focus || !widget || focus->window() != widget || !takesShortcuts(*widget) || !typesText()) return;
    const QWidget* pressed = widget->childAt(press.position().toPoint());
    const QWidget* area = typingArea(focus);
    if (pressed && (pressed == area || area->isAncestorOf(pressed))) return;
    // A control that takes the keyboard itself ends the typing anyway; anything else, the video, the header or a
    // status line, hands the keys back to the window, where the shortcuts are.
    if (!takesClickFocus(pressed)) focus->clearFocus();
}

bool ArtistKeys::escapeLeftAlone(QWidget& receiver, const QKeyEvent& press) const {
    // Only what the focused control and its ancestors left alone reaches the window: a rename field, a level being
    // typed and a preset waiting to be saved take their own Escape.
    if (!receiver.isWindow() || press.key() != Qt::Key_Escape || press.modifiers() != Qt::NoModifier) return false;
    if (!takesShortcuts(receiver)) return false;
    return endedTyping(receiver) || (&receiver == mainWindow_ && closedPanel());
}

bool ArtistKeys::endedTyping(const QWidget& window) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != &window || !typesText()) return false;
    focus->clearFocus();
    return true;
}

bool ArtistKeys::closedPanel() const {
    // Escape is the locked key of "Close panel", which never reaches `down`: left to the window, it closes the sound
    // drawer as the drawer's own close button does. An open effect lies over the window and closes on Escape itself.
    const auto model = model_.lock();
    if (!model || idle() || model->hasLeft() || !model->soundOpen()) return false;
    model->soundOpen = false;
    return true;
}

bool ArtistKeys::takesShortcuts(const QWidget& window) const {
    // The settings, the sign-in, dialogs and sheets: what is typed there is for them, whatever has the focus.
    if (&window != mainWindow_ && &window != NotepadWindow::shared().window()) return false;
    if (&window == mainWindow_ && covered()) return false;
    return !QApplication::activeModalWidget() && !qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

bool ArtistKeys::keyReleased(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Control) {
        for (const auto& [keyCode, key] : decltype(held_)(held_)) {
            if (key.command) up(keyCode);
        }
        return false;
    }
    const std::optional<ZVKeyCombo> combo = keyComboOf(event);
    finishRelease();
    if (!combo || !held_.contains(combo->keyCode)) return false;
    if (!event.isAutoRepeat()) {
        pendingRelease_ = {combo->keyCode, event.timestamp(),
                           systemClock().after(kRepeatGraceSeconds, [this] { finishRelease(); })};
    }
    return true;
}

void ArtistKeys::finishRelease() {
    if (const auto pending = std::exchange(pendingRelease_, std::nullopt)) up(pending->keyCode);
}

bool ArtistKeys::down(ZVKeyCombo combo, const Press& press) {
    if (press.isRepeat && held_.contains(combo.keyCode)) return true;
    const auto model = model_.lock();
    if (!model) return false;
    const auto match = ZVShortcutRouter::action(table(), combo, press.windowKey, press.textInput, suspended());
    const std::optional<ArtistShortcut> action = match ? ArtistShortcuts::named(match->id) : std::nullopt;
    if (!action) return false;

    if (action == ArtistShortcut::talk) {
        if (!beginTalk(*model, press)) return false;
    } else if (action == ArtistShortcut::mic) {
        if (idle() || model->hasLeft()) return false;
        if (press.isRepeat) return true;
        model->micPressBegan();
    } else {
        const bool repeats = action == ArtistShortcut::smallerText || action == ArtistShortcut::largerText;
        return (press.isRepeat && !repeats) || perform(*action, press.notepadWindow);
    }
    held_[combo.keyCode] = {*action, (combo.modifiers & ZVKeyCombo::command) != 0};
    return true;
}

bool ArtistKeys::beginTalk(SessionModel& model, const Press& press) {
    if (press.isRepeat || idle() || !model.talkButtonVisible()) return false;
    switch (gesture_.press(press.time, model.talkLatched())) {
    case ArtistTalkGesture::Action::begin: model.talkBegan(); break;
    case ArtistTalkGesture::Action::latch: model.talkLatch(); break;
    case ArtistTalkGesture::Action::unlatch: model.talkEnded(); break;
    }
    return true;
}

bool ArtistKeys::up(std::uint32_t keyCode) {
    const auto key = held_.extract(keyCode);
    const auto model = model_.lock();
    if (!key || !model) return false;
    if (key.mapped().action == ArtistShortcut::mic) {
        model->micPressEnded();
        model->micTap();
    } else if (!model->talkLatched()) {
        model->talkEnded();
    }
    return true;
}

} // namespace zv
