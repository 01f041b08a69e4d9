#pragma once

#include "app/process/links.h"
#include "runtime/event_loop.h"

#include <QMenu>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zv {

class AppSession;

/// Passes what happens to the process on to the session: the launch, links, and the request to quit.
class AppDelegate {
public:
    /// `terminate` ends the event loop.
    AppDelegate(AppSession& session, std::function<void()> terminate);

    /// Schedules the launch block; `links` came on the command line.
    void applicationDidFinishLaunching(const QStringList& links);
    /// A later launch, or the desktop, hands over links. What became of each, in their order.
    std::vector<LinkVerdict> launchedAgain(const QStringList& links);
    /// From the menu, the main window's close button or a signal. It is never refused, and counts once.
    void requestQuit();
    /// The menu of the recent contacts, each calling its contact; none without contacts.
    [[nodiscard]] std::unique_ptr<QMenu> applicationDockMenu();

private:
    void launch();
    std::vector<LinkVerdict> open(const QStringList& links);
    /// Calls `terminate_`, now or once everything that may hold the quit back has let go.
    void applicationShouldTerminate();

    AppSession& session_;
    std::function<void()> terminate_;
    bool quitting_ = false;
    Lifetime lifetime_;
};

} // namespace zv
