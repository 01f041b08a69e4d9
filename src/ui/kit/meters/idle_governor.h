#pragma once

#include "os/desktop/desktop_watch.h"
#include "runtime/event_loop.h"
#include "runtime/listeners.h"

#include <QObject>

#include <functional>
#include <optional>

namespace zv {

/// Keeps a listener of the governor registered while it is held; `reset()` cancels it, on any thread.
using ZVIdleToken = Subscription;

/// Answers whether the user can see any of the application's windows, so that polling, drawing and
/// streaming can stop while nobody looks. Main thread only.
class ZVIdleGovernor : public QObject {
public:
    explicit ZVIdleGovernor(std::function<bool()> windowsVisible = appWindowsVisible);

    /// The application's governor, which also follows the screen saver and the login session.
    static ZVIdleGovernor& shared();

    /// Whether a window with a title bar is shown, not minimised and not wholly covered.
    static bool appWindowsVisible();

    [[nodiscard]] bool visible() const { return visible_; }

    /// `listener` hears every later change, not the present answer.
    [[nodiscard]] ZVIdleToken observe(std::function<void(bool visible)> listener);

    /// Forces the answer, or with nothing stops forcing it.
    void setOverride(std::optional<bool> answer);

    /// Takes note of the screens sleeping or waking, and of another user's session taking the seat.
    void handle(os::DesktopEvent event);

    /// Works the answer out again and tells the listeners if it changed.
    void update();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void watchDesktop();
    [[nodiscard]] bool answer() const;

    std::function<bool()> windowsVisible_;
    std::optional<bool> override_;
    bool screensAsleep_ = false;
    bool sessionInactive_ = false;
    bool visible_;
    Listeners<bool> listeners_;
    Mailbox mailbox_;
    std::optional<os::DesktopWatch> desktop_;
};

} // namespace zv
