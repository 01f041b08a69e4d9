#pragma once

#include "services/update/installer/update_user_driver.h"
#include "ui/kit/update/update_prompt_view.h"

namespace zv {

/// Answers the updater's requests with one small window, and shows the notice after an update in another.
class UpdaterWindows final : public StandardUpdateDriver {
public:
    UpdaterWindows();

    /// The window of the running cycle.
    [[nodiscard]] UpdatePromptView& window() { return window_; }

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

    void lift() override;
    void showNotice(const QString& message, const QString& button, Action closed) override;

private:
    void show(UpdatePrompt prompt);

    UpdatePromptView window_;
    UpdatePromptView notice_;
    std::uint64_t expectedBytes_ = 0;
    std::uint64_t receivedBytes_ = 0;
};

} // namespace zv
