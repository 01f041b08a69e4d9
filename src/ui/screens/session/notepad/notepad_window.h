#pragma once

#include "ui/screens/session/session_texts.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

namespace zv {

class NotepadWindowHost;
class UserDefaults;

/// The one window in which the notepad stands while it is detached. When the user closes it, the notepad goes
/// back into the main window. Main thread only.
class NotepadWindow : public QObject {
public:
    static constexpr const char* frameName = "VantrellArtistNotepad";

    static NotepadWindow& shared();

    /// Opens the window, or brings it to the front. Its texts follow the language of `t` and the producer's name.
    void show(SessionModel& model, const L10n& t);
    /// Titles an open window in the words of `t`.
    void relocalize(const L10n& t);
    /// Leaves the model as it is.
    void close();
    /// Null while closed.
    [[nodiscard]] QWidget* window() const { return window_; }
    /// Whether the keyboard was in the notepad's text when it last moved into its window or back, so that the writing
    /// goes on in the notepad where it shows next; asked once.
    [[nodiscard]] bool takeKeyboard() { return std::exchange(keyboardMoves_, false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class NotepadWindowHost;

    friend void detachNotepad(SessionModel& model);
    friend void dockNotepad(SessionModel& model);

    void restoreFrame();
    /// Puts the notepad back into the main window; `keyboard` tells whether it was in the notepad.
    static void dock(SessionModel& model, bool keyboard);

    QPointer<QWidget> window_;
    std::weak_ptr<SessionModel> model_;
    QPointer<NotepadWindowHost> host_;
    bool keyboardMoves_ = false;
};

/// Opens and closes the notepad window as the model's `notepadDetached` changes, for as long as `layout` lives.
class NotepadWindowHost : public QObject {
public:
    /// `defaults`, which may be null, keep the window's frame.
    NotepadWindowHost(QWidget* layout, SessionModel& model, const SessionTexts& t, UserDefaults* defaults);
    ~NotepadWindowHost() override;

private:
    friend class NotepadWindow;

    std::weak_ptr<SessionModel> model_;
    UserDefaults* defaults_;
};

/// Moves the notepad from the text panel into its window, and back.
void detachNotepad(SessionModel& model);
void dockNotepad(SessionModel& model);

} // namespace zv
