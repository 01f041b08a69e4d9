// The application's own updates: the updater, the updates card, the notice after an update, and update-and-join.

#include "app/app_session.h"
#include "runtime/app_info.h"
#include "runtime/encoding.h"
#include "runtime/net/service_profile.h"
#include "runtime/resources.h"
#include "ui/kit/update/updater_windows.h"

#include <QCoreApplication>

namespace zv {
namespace {

ZVUpdatesLine lineOf(const AppUpdater& up) {
    const UpdateStatus shown = up.shownStatus();
    switch (shown.kind) {
    case UpdateStatus::Kind::checking: return ZVUpdatesLine::checking();
    case UpdateStatus::Kind::failed: return ZVUpdatesLine::failed();
    case UpdateStatus::Kind::available: return ZVUpdatesLine::available(shown.version, up.prefs().autoInstallActive());
    case UpdateStatus::Kind::idle: break;
    }
    if (!up.isConfigured()) return ZVUpdatesLine::off();
    return shown.lastCheck ? ZVUpdatesLine::checked(*shown.lastCheck) : ZVUpdatesLine::never();
}

} // namespace

GuestJoin::UpdateState AppSession::joinProgress(const UpdateNowState& state) {
    using Join = GuestJoin::UpdateState;
    switch (state.kind) {
    case UpdateNowState::Kind::checking: return Join::checking;
    case UpdateNowState::Kind::downloading: return {Join::downloading, state.fraction};
    case UpdateNowState::Kind::installing: return Join::installing;
    case UpdateNowState::Kind::failed: break;
    }
    return Join::failed;
}

AppUpdater& AppSession::updater() {
    if (updater_) return *updater_;
    const ServiceProfile& profile = *ServiceProfile::current();
    const std::filesystem::path program = toPath(QCoreApplication::applicationFilePath());
    updaterWindows_ = std::make_unique<UpdaterWindows>();
    updater_ = std::make_unique<AppUpdater>(AppUpdater::Setup{
        .bundle = AppUpdater::withFeed(AppInfo::main(), program, profile.updateFeed,
                                       parseBase64(profile.updateKey).value_or(QByteArray())),
        .checkFeedAtLaunch = true,
        .defaults = defaults,
        .inSession = [this, alive = lifetime_.token()] { return !alive.expired() && updateBlocked(); },
        .log = log,
        .windows = *updaterWindows_,
        .host = {.clock = systemClock(), .program = program, .quit = lifetime_.guard([this] {
                     if (quit) quit();
                 })},
    });
    return *updater_;
}

bool AppSession::updateBlocked() const {
    // The settings bind the card before the first model exists.
    const std::shared_ptr<SessionModel>& current = model();
    return current && current->updateBlocked(hasSession());
}

void AppSession::bindUpdates() {
    ZVUpdatesState& state = settingsState.updates;
    AppUpdater& up = updater();
    state.setBeta = [&up](bool beta) { up.setChannel(beta ? UpdateChannel::beta : UpdateChannel::stable); };
    state.setAutoCheck = [&up](bool on) { up.setAutoCheck(on); };
    state.setAutoInstall = [&up](bool on) { up.setAutoInstall(on); };
    state.checkNow = [&up] { up.checkNow(); };
    const auto sync = [&state, &up] {
        state.beta = up.prefs().channel == UpdateChannel::beta;
        state.autoCheck = up.prefs().autoCheck;
        state.autoInstall = up.prefs().autoInstall;
        state.line = lineOf(up);
        state.canCheck = up.isConfigured() && up.canCheck();
    };
    up.onChange = sync;
    sync();
}

void AppSession::showUpdatedNotice() {
    const L10n t = strings.named({});
    const QString app = AppInfo::main().displayName().value_or("Vantrell Doveda");
    updater().showUpdatedNoticeIfNeeded(
        [t, app](const QString& version) { return t(SK::upd_done, {{"app", app}, {"v", version}}); }, t(SK::upd_ok));
}

void AppSession::updateAndJoin(const UpdateJoinTicket& ticket) {
    updateJoin.save(ticket);
    updater().updateNow(lifetime_.guard([this](const UpdateNowState& state) {
        if (state.kind == UpdateNowState::Kind::failed) updateJoin.forget();
        guest.updateProgress(joinProgress(state));
    }));
}

} // namespace zv
