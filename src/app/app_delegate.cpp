#include "app/app_delegate.h"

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
    std::vector<LinkVerdict> verdicts(static_cast<std::size_t>(links.size()), LinkVerdict::taken);
    // A sign-in's callback is the account's, before any link is read as an invitation.
    std::vector<std::size_t> invitations;
    for (std::size_t index = 0; index < verdicts.size(); ++index) {
        if (!session_.takeAccountLink(links[static_cast<qsizetype>(index)])) invitations.push_back(index);
    }
    if (!invitations.empty()) AppSession::log(QString("links from the desktop: %1").arg(invitations.size()));
    // One at a time, so that each sees what the one before it left.
    for (const std::size_t index : invitations) verdicts[index] = session_.open(links[static_cast<qsizetype>(index)]);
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
