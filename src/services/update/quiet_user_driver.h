#pragma once

#include "runtime/user_defaults.h"
#include "services/update/update_flow.h"
#include "services/update/update_status.h"

namespace zv {

/// Stands between the updater and its windows. A window appears only for what the user asked for;
/// background work is answered silently, and a session that begins closes whatever is showing.
class QuietUserDriver final : public UpdateUserDriver {
public:
    QuietUserDriver(StandardUpdateDriver& standard, UpdateFlow& flow, const UserDefaults& defaults,
                    std::function<bool()> busy);

    std::function<void()> onDownloadStarted;
    std::function<void(const QString& version)> onReady;
    std::function<void(const QString& versionText)> onFound;

    /// "2.1 (214)", or just "2.1" when the build adds nothing.
    [[nodiscard]] static QString versionText(const UpdateItem& item);
    /// The display version of the item found last.
    [[nodiscard]] const QString& version() const { return version_; }

    /// From now on whatever is found is installed at once, and its progress goes to `onUrgent`.
    void beginUrgent(std::function<void(UpdateNowState)> onUrgent);
    [[nodiscard]] bool urgent() const { return urgent_; }

    void showReadyForUser();
    /// Gives up the request that the updater waits on, and closes its window.
    void abandonCheck();
    void hideForSession();
    void cycleFinished();

    void askPermission(std::function<void(bool)> reply) override;
    void showUserInitiatedCheck(Action cancel) override;
    void showUpdateFound(const UpdateItem& item, FoundUpdateState state, UpdateReply reply) override;
    void showReleaseNotes(const QString& notes) override;
    void showReleaseNotesFailed(const UpdateError& error) override;
    void showUpdateNotFound(const UpdateError& error, Action acknowledge) override;
    void showUpdaterError(const UpdateError& error, Action acknowledge) override;
    void showDownloadStarted(Action cancel) override;
    void showExpectedLength(std::uint64_t bytes) override;
    void showDataReceived(std::uint64_t bytes) override;
    void showExtractionStarted() override;
    void showExtractionProgress(double fraction) override;
    void showReadyToInstall(UpdateReply reply) override;
    void showUpdateInFocus() override;
    void showInstalling(bool applicationTerminated, Action retryTerminating) override;
    void showInstalled(bool relaunched, Action acknowledge) override;
    void dismissInstallation() override;

private:
    void showReadyWindow();
    void reportUrgent(UpdateNowState state) const;
    void failUrgent();

    StandardUpdateDriver& standard_;
    UpdateFlow& flow_;
    const UserDefaults& defaults_;
    std::function<bool()> busy_;
    bool urgent_ = false;
    std::function<void(UpdateNowState)> onUrgent_;
    DownloadProgress progress_;
    QString version_;
    bool visible_ = false;
    Action abandon_;
    Lifetime lifetime_;
};

} // namespace zv
