#include "app/app_delegate.h"

#include <algorithm>

#include "app/app_session.h"
#include "app/process/links.h"
#include "ui/kit/contacts/call_notifier.h"

namespace zv {

AppDelegate::AppDelegate(AppSession& session, std::function<void()> terminate)
    : session_(session), terminate_(std::move(terminate)) {}

void AppDelegate::applicationDidFinishLaunching(const QStringList& links) {
    post(lifetime_.guard([this, links] {
        open(links);
        launch();
    }));
}

void AppDelegate::launch() {
    session_.resumeAfterRestart();
    session_.joinAfterUpdate();
    session_.updater().start();
    session_.showUpdatedNotice();
    session_.startLinkJournal();
}

std::vector<LinkVerdict> AppDelegate::launchedAgain(const QStringList& links) {
    if (quitting_) return std::vector(static_cast<std::size_t>(links.size()), LinkVerdict::notNow);
    session_.bringToFront();
    return open(links);
}

std::vector<LinkVerdict> AppDelegate::open(const QStringList& links) {
    // A sign-in's callback is the account's, before any link is read as an invitation; the log counts only those
    // that go on to the invitations.
    std::vector<LinkVerdict> verdicts;
    std::vector<bool> taken;
    for (const QString& link : links) taken.push_back(session_.takeAccountLink(link));
    const auto invitations = std::count(taken.begin(), taken.end(), false);
    if (invitations > 0) AppSession::log(QString("links from the desktop: %1").arg(invitations));
    // One at a time, so that each sees what the one before it left.
    for (qsizetype i = 0; i < links.size(); ++i) {
        verdicts.push_back(taken[static_cast<std::size_t>(i)] ? LinkVerdict::taken : session_.open(links[i]));
    }
    return verdicts;
}

void AppDelegate::requestQuit() {
    if (!std::exchange(quitting_, true)) applicationShouldTerminate();
}

void AppDelegate::applicationShouldTerminate() {
    // Read before leaving, which ends what blocks the update.
    const bool blocked = session_.updateBlocked();
    const auto finish = [this, blocked] {
        if (!session_.updater().prepareToQuit(blocked, lifetime_.guard([this] { terminate_(); }))) terminate_();
    };
    // A room's goodbye may hold the quit for a moment.
    if (!session_.quitLeave(lifetime_.guard(finish))) finish();
}

std::unique_ptr<QMenu> AppDelegate::applicationDockMenu() {
    ZVContactsScreen* const screen = session_.contactsScreen();
    if (!screen) return nullptr;
    // The performer starts no session of their own: the entry, where a model has it, does nothing.
    return ZVContactsDock::menu(screen->dockMenu(), [screen](const QString& id) { screen->call(id); }, [] {});
}

} // namespace zv
