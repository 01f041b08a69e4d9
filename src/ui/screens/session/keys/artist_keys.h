#pragma once

#include "base/keys/shortcut_table.h"
#include "os/desktop/desktop_watch.h"
#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "session/model/vocabulary/session_values.h"
#include "session/prefs/artist_shortcut.h"
#include "session/prefs/talk_gesture.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/texts/l10n.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QKeyEvent;
class QMouseEvent;
class QWindow;

namespace zv {

class ArtistViewState;
class SessionModel;

/// Turns the key presses of the whole application into actions of the session, before any widget, menu or
/// focus traversal sees them. A key whose action cannot run goes on unchanged. Main thread only.
class ArtistKeys : public QObject {
public:
    /// The circumstances of a key press.
    struct Press {
        bool isRepeat = false;
        double time = 0;            ///< Seconds on the clock of the input events.
        bool textInput = false;     ///< A text field has the focus.
        bool windowKey = true;      ///< Its window is the active one.
        bool notepadWindow = false; ///< Its window is the detached notepad.
    };

    /// A widget with this property set to true holds a text and the controls that work on it: a click on one of
    /// them keeps the typing going, where a click anywhere else in the window ends it.
    static constexpr const char* typingAreaProperty = "zvTypingArea";

    ArtistKeys();
    static ArtistKeys& shared();

    // The application sets these once.
    std::function<ZVShortcutTable()> table = [] { return ArtistShortcuts::table({}); };
    Live<bool> suspended = false; ///< While a key is being recorded.
    Live<bool> idle = false;      ///< While no session runs.
    /// While a card lies over the main window, which the performer finishes or closes first: the window's keys are
    /// the card's then, Escape among them, and no shortcut of the session beneath runs.
    Live<bool> covered = false;
    LiveVideo video;
    Live<std::optional<InviteOffer>> invite;
    Action pasteInvite;
    std::function<void(SessionModel&, const NoteTab&, bool pdf, const L10n&)> exportNote;

    /// Attaches, and the first time begins to watch the application's keys. Of all windows only the one that shows
    /// `screen` and the detached notepad take shortcuts: in any other, every key belongs to what it shows.
    void install(SessionModel& model, std::shared_ptr<ArtistViewState> view, const L10n& strings,
                 const QWidget& screen);
    /// Keeps no model alive. Keys that were held for another model are released first.
    void attach(SessionModel& model, std::shared_ptr<ArtistViewState> view, const L10n& strings);
    /// Forgets the held keys: talk ends unless it is latched, and a microphone press ends without its tap.
    void release();

    // Each answers whether it used the key.
    bool down(ZVKeyCombo combo, const Press& press);
    bool up(std::uint32_t keyCode);
    bool perform(ArtistShortcut action, bool notepadWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        ArtistShortcut action;
        bool command; ///< It went down together with Ctrl, and ends with it.
    };

    /// The release of a held key, while it may still turn out to belong to an auto-repeat.
    struct PendingRelease {
        std::uint32_t keyCode;
        quint64 timestamp;
        Timer timer;
    };

    void finishRelease();
    [[nodiscard]] bool handle(const QWindow& window, QKeyEvent& event);
    [[nodiscard]] bool keyPressed(const QWindow& window, const QKeyEvent& event);
    [[nodiscard]] bool keyReleased(const QKeyEvent& event);
    [[nodiscard]] bool takesShortcuts(const QWidget& window) const;
    /// A click outside the text that has the keyboard gives the keys back to the window.
    void pressedOutsideTyping(const QWindow& window, const QMouseEvent& press) const;
    /// An Escape that no control took ends the typing, as such a click does, or else closes the sound drawer.
    /// Answers whether it did either.
    [[nodiscard]] bool escapeLeftAlone(QWidget& receiver, const QKeyEvent& press) const;
    [[nodiscard]] static bool endedTyping(const QWidget& window);
    [[nodiscard]] bool closedPanel() const;
    [[nodiscard]] bool beginTalk(SessionModel& model, const Press& press);
    void watchSleep();

    [[nodiscard]] bool performTalk(ArtistShortcut action, SessionModel& model) const;
    [[nodiscard]] bool performMix(ArtistShortcut action, SessionModel& model) const;
    [[nodiscard]] bool performNotepad(ArtistShortcut action, SessionModel& model, bool notepadWindow) const;
    [[nodiscard]] bool performOnNote(ArtistShortcut action, SessionModel& model) const;
    [[nodiscard]] bool performVideo(ArtistShortcut action, SessionModel& model) const;
    [[nodiscard]] bool performSession(ArtistShortcut action, SessionModel& model) const;
    [[nodiscard]] L10n namedStrings(const SessionModel& model) const;

    std::weak_ptr<SessionModel> model_;
    std::shared_ptr<ArtistViewState> view_;
    std::optional<L10n> strings_;
    ArtistTalkGesture gesture_;
    std::map<std::uint32_t, Held> held_;
    /// A press is first offered as a shortcut override; this is the key and the answer that it got then.
    std::optional<std::pair<int, bool>> answered_;
    std::optional<PendingRelease> pendingRelease_;
    Mailbox mailbox_;
    std::optional<os::DesktopWatch> desktop_; ///< Present once installed.
    QPointer<const QWidget> mainWindow_;
};

} // namespace zv
