#include "app/app_delegate.h"

#include "app/app_session.h"
#include "app/process/links.h"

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
    session_.startLinkJournal();
}

void AppDelegate::launchedAgain(const QStringList& links) {
    if (quitting_) return;
    session_.bringToFront();
    open(links);
}

void AppDelegate::open(const QStringList& links) {
    QStringList own = ownLinks(links);
    // A sign-in's callback is the account's, before any link is read as an invitation.
    own.removeIf([this](const QString& link) { return session_.takeAccountLink(link); });
    if (!own.isEmpty()) AppSession::log(QString("links from the desktop: %1").arg(own.size()));
}

void AppDelegate::requestQuit() {
    if (!std::exchange(quitting_, true)) applicationShouldTerminate();
}

void AppDelegate::applicationShouldTerminate() {
    terminate_();
}

} // namespace zv
