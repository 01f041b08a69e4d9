#include "ui/screens/session/notepad/notepad_window.h"

#include "ui/kit/chrome/title_bar.h"
#include "ui/kit/chrome/window_content_layout.h"
#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/notepad/note_text_edit.h"
#include "ui/screens/session/notepad/notepad_content.h"
#include "ui/screens/session/support/model_bindings.h"
#include "ui/screens/session/windows/window_arranger.h"
#include "ui/screens/session/windows/window_fit.h"
#include "ui/screens/session/windows/window_frames.h"
#include "ui/screens/texts/performer_controls.h"

#include <QApplication>
#include <QEvent>

namespace zv {
namespace {

constexpr QSize kFirstSize{420, 640};
constexpr QSize kLeastSize{320, 400};

/// Keeps the model alive for its content, which is deleted a turn after the window has closed.
class NotepadFrame : public Panel {
public:
    NotepadFrame(SessionModel& model, const L10n& strings)
        : Panel(Plate{.fill = ZVVantrell::panel}, new ZVWindowContentLayout(kLeastSize)),
          model_(model.shared_from_this()) {
        const SessionTexts t(strings, model);
        content_ = new NotepadContent(model, t, true);
        layout()->addWidget(content_);
        // As in the main window, whose session layout it leaves: the ring shows where Tab has put the keyboard.
        performerControls(this, ZVKeyboardFocusCue::shared().visible);
        setAttribute(Qt::WA_QuitOnClose, false);
        observe(this, [this, t] { setWindowTitle(t(K::nb_window_title)); });
    }

    ~NotepadFrame() override { delete content_; }

private:
    std::shared_ptr<SessionModel> model_;
    QWidget* content_;
};

/// Whether the person writes in the notepad, docked or in its window: the keyboard is in its text. A window that
/// opens puts the keyboard on its first control, the notepad's first tab, where letters are still shortcuts: that is
/// no writing to carry back into the main window's notes.
bool keyboardInNotepad() {
    for (const QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (dynamic_cast<const NoteTextEdit*>(widget)) return true;
    }
    return false;
}

} // namespace

NotepadWindow& NotepadWindow::shared() {
    static NotepadWindow controller;
    return controller;
}

void NotepadWindow::show(SessionModel& model, const L10n& t) {
    model_ = model.weak_from_this();
    if (!window_) {
        window_ = new NotepadFrame(model, t);
        zvApplyDarkTitleBar(window_);
        restoreFrame();
        window_->installEventFilter(this);
    }
    bringToFront(window_);
}

void NotepadWindow::restoreFrame() {
    UserDefaults* defaults = host_ ? host_->defaults_ : nullptr;
    const std::optional<QRectF> saved = defaults ? FrameAutosave::savedFrame(*defaults, frameName) : std::nullopt;
    const double chrome = windowChrome(window_);
    const QRectF visible = visibleFrame(window_, saved);
    const QRectF first = centeredRect(visible.center(), {1.0 * kFirstSize.width(), kFirstSize.height() + chrome});
    const QRectF frame = WindowFit::clamp(saved.value_or(first), visible);
    // A screen lower than the notepad, as a netbook's at a scale of 1.25 or more, holds it whole, title bar and foot,
    // where they lay above and below it; its least size then gives way to the screen's, and to no frame kept smaller.
    const QRect area = visibleArea(window_, saved);
    keepWhole(window_, insideAt(frame, chrome), area, [window = window_, area](const QRect& inside) {
        const QSize least = insideWhole({area.topLeft(), kLeastSize}, frameAround(window), area).size();
        static_cast<ZVWindowContentLayout*>(window->layout())->setMin(least);
        // At once: a least size that waited for the next turn would hold the window at the old one.
        window->layout()->activate();
        window->setGeometry(inside);
    });
    if (defaults) new FrameAutosave(window_, *defaults, frameName, chrome);
}

void NotepadWindow::relocalize(const L10n& t) {
    if (window_) window_->setWindowTitle(t(K::nb_window_title));
}

void NotepadWindow::close() {
    QWidget* window = std::exchange(window_, nullptr);
    if (!window) return;
    window->removeEventFilter(this);
    window->hide();
    window->deleteLater();
}

bool NotepadWindow::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::Close) return false;
    // Asked before the window goes, which takes the keyboard with it.
    const bool keyboard = keyboardInNotepad();
    close();
    const auto model = model_.lock();
    if (model && model->notepadDetached()) dock(*model, keyboard);
    return false;
}

NotepadWindowHost::NotepadWindowHost(QWidget* layout, SessionModel& model, const SessionTexts& t,
                                     UserDefaults* defaults)
    : QObject(layout), model_(model.weak_from_this()), defaults_(defaults) {
    NotepadWindow::shared().host_ = this;
    const auto follow = [layout, &model, t](bool wanted) {
        if (environmentOf(layout).zvStaticRendering) return;
        if (wanted) return NotepadWindow::shared().show(model, t);
        NotepadWindow::shared().close();
    };
    observeChange(this, [&model] { return model.notepadDetached() && !model.hasLeft(); }, follow);
}

NotepadWindowHost::~NotepadWindowHost() {
    NotepadWindow& notepad = NotepadWindow::shared();
    if (notepad.model_.lock() == model_.lock()) notepad.close();
}

void detachNotepad(SessionModel& model) {
    NotepadWindow::shared().keyboardMoves_ = keyboardInNotepad();
    model.notepadDetached = true;
    showTextPanel(model, false);
}

void dockNotepad(SessionModel& model) {
    NotepadWindow::dock(model, keyboardInNotepad());
}

void NotepadWindow::dock(SessionModel& model, bool keyboard) {
    // A session that has been left shows no text panel, and one to come must not find the keyboard waiting for it.
    shared().keyboardMoves_ = keyboard && !model.hasLeft();
    shared().close();
    model.notepadDetached = false;
    if (!model.hasLeft()) showTextPanel(model, true);
}

} // namespace zv
