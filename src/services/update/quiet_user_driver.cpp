#include "services/update/quiet_user_driver.h"

#include "services/update/update_prefs.h"

namespace zv {

QuietUserDriver::QuietUserDriver(StandardUpdateDriver& standard, UpdateFlow& flow, const UserDefaults& defaults,
                                 std::function<bool()> busy)
    : standard_(standard), flow_(flow), defaults_(defaults), busy_(std::move(busy)) {}

QString QuietUserDriver::versionText(const UpdateItem& item) {
    if (item.version.isEmpty() || item.version == item.displayVersion) return item.displayVersion;
    return item.displayVersion + " (" + item.version + ")";
}

void QuietUserDriver::beginUrgent(std::function<void(UpdateNowState)> onUrgent) {
    urgent_ = true;
    onUrgent_ = std::move(onUrgent);
}

void QuietUserDriver::reportUrgent(UpdateNowState state) const {
    if (const auto report = onUrgent_; urgent_ && report) report(state);
}

void QuietUserDriver::failUrgent() {
    if (std::exchange(urgent_, false)) callOnce(onUrgent_, UpdateNowState::failed());
}

void QuietUserDriver::showReadyWindow() {
    visible_ = true;
    // Any other choice leaves the update with the flow, ready for the quit.
    standard_.showReadyToInstall(lifetime_.guard([this](UpdateChoice choice) {
        if (choice == UpdateChoice::install) flow_.installNow();
    }));
    standard_.lift();
}

void QuietUserDriver::showReadyForUser() {
    if (!busy_() && flow_.isReady()) showReadyWindow();
}

void QuietUserDriver::abandonCheck() {
    callOnce(abandon_);
    dismissInstallation();
}

void QuietUserDriver::hideForSession() {
    if (visible_ && busy_()) abandonCheck();
}

void QuietUserDriver::cycleFinished() {
    abandon_ = nullptr;
    visible_ = false;
    failUrgent();
}

void QuietUserDriver::askPermission(std::function<void(bool)> reply) {
    reply(UpdatePrefs::load(defaults_).autoCheck);
}

void QuietUserDriver::showUserInitiatedCheck(Action cancel) {
    visible_ = true;
    abandon_ = cancel;
    standard_.showUserInitiatedCheck(std::move(cancel));
    standard_.lift();
}

void QuietUserDriver::showUpdateFound(const UpdateItem& item, FoundUpdateState state, UpdateReply reply) {
    version_ = item.displayVersion;
    if (onFound) onFound(versionText(item));

    if (state.userInitiated) {
        visible_ = true;
        abandon_ = [reply] { reply(UpdateChoice::dismiss); };
        standard_.showUpdateFound(item, state, lifetime_.guard([this, reply](UpdateChoice choice) {
            abandon_ = nullptr;
            reply(choice);
        }));
        standard_.lift();
    } else if (!urgent_) {
        reply(flow_.found(item.informationOnly(), state.alreadyInstalling));
    } else if (item.informationOnly()) {
        reply(UpdateChoice::dismiss);
    } else {
        reportUrgent(UpdateNowState::downloading(std::nullopt));
        reply(UpdateChoice::install);
    }
}

void QuietUserDriver::showReleaseNotes(const QString& notes) {
    if (visible_) standard_.showReleaseNotes(notes);
}

void QuietUserDriver::showReleaseNotesFailed(const UpdateError& error) {
    if (visible_) standard_.showReleaseNotesFailed(error);
}

void QuietUserDriver::showUpdateNotFound(const UpdateError& error, Action acknowledge) {
    failUrgent();
    if (!visible_) return acknowledge();
    abandon_ = acknowledge; // or a session that closes the window would leave the cycle waiting for ever
    standard_.showUpdateNotFound(error, std::move(acknowledge));
}

void QuietUserDriver::showUpdaterError(const UpdateError& error, Action acknowledge) {
    failUrgent();
    if (!visible_) return acknowledge();
    abandon_ = acknowledge;
    standard_.showUpdaterError(error, std::move(acknowledge));
}

void QuietUserDriver::showDownloadStarted(Action cancel) {
    if (visible_) {
        abandon_ = cancel;
        standard_.showDownloadStarted(lifetime_.guard([this, cancel] {
            abandon_ = nullptr;
            flow_.downloadCancelled();
            cancel();
        }));
        standard_.lift();
    }
    if (onDownloadStarted) onDownloadStarted();
    flow_.downloadStarted(std::move(cancel));
}

void QuietUserDriver::showExpectedLength(std::uint64_t bytes) {
    progress_ = DownloadProgress(bytes);
    reportUrgent(UpdateNowState::downloading(progress_.fraction()));
    if (visible_) standard_.showExpectedLength(bytes);
}

void QuietUserDriver::showDataReceived(std::uint64_t bytes) {
    if (progress_.add(bytes)) reportUrgent(UpdateNowState::downloading(progress_.fraction()));
    if (visible_) standard_.showDataReceived(bytes);
}

void QuietUserDriver::showExtractionStarted() {
    abandon_ = nullptr;
    reportUrgent(UpdateNowState::installing());
    flow_.extractionStarted();
    if (!visible_) return;
    standard_.showExtractionStarted();
    standard_.lift();
}

void QuietUserDriver::showExtractionProgress(double fraction) {
    if (visible_) standard_.showExtractionProgress(fraction);
}

void QuietUserDriver::showReadyToInstall(UpdateReply reply) {
    abandon_ = nullptr;
    if (urgent_ && !busy_()) {
        reportUrgent(UpdateNowState::installing());
        return reply(UpdateChoice::install);
    }
    flow_.readyToInstall(std::move(reply));
    if (!flow_.isReady()) return;
    if (onReady) onReady(version_);
    if (visible_) showReadyWindow();
}

void QuietUserDriver::showUpdateInFocus() {
    if (busy_()) return;
    if (!visible_) return showReadyForUser();
    standard_.showUpdateInFocus();
    standard_.lift();
}

void QuietUserDriver::showInstalling(bool applicationTerminated, Action retryTerminating) {
    if (!visible_) return;
    standard_.showInstalling(applicationTerminated, std::move(retryTerminating));
    standard_.lift();
}

void QuietUserDriver::showInstalled(bool relaunched, Action acknowledge) {
    if (!visible_) return acknowledge();
    standard_.showInstalled(relaunched, std::move(acknowledge));
}

void QuietUserDriver::dismissInstallation() {
    abandon_ = nullptr;
    if (std::exchange(visible_, false)) standard_.dismissInstallation();
}

} // namespace zv
