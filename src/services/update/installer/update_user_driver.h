#pragma once

#include "services/update/installer/update_feed.h"

#include <functional>

namespace zv {

enum class UpdateChoice { install, dismiss, skip };
using UpdateReply = std::function<void(UpdateChoice)>;

/// The circumstances in which an update was found.
struct FoundUpdateState {
    bool userInitiated = false;
    bool alreadyInstalling = false; ///< the next start runs it already
};

/// Everything that `SelfUpdater` shows or asks, in the order of a cycle. Main thread only.
/// A cycle waits for each reply and acknowledgement; one that comes too late is ignored.
class UpdateUserDriver {
public:
    using Action = std::function<void()>;

    virtual ~UpdateUserDriver() = default;

    virtual void askPermission(std::function<void(bool automaticChecks)> reply) = 0;
    virtual void showUserInitiatedCheck(Action cancel) = 0;
    virtual void showUpdateFound(const UpdateItem& item, FoundUpdateState state, UpdateReply reply) = 0;
    virtual void showReleaseNotes(const QString& notes) = 0;
    virtual void showReleaseNotesFailed(const UpdateError& error) = 0;
    virtual void showUpdateNotFound(const UpdateError& error, Action acknowledge) = 0;
    virtual void showUpdaterError(const UpdateError& error, Action acknowledge) = 0;
    virtual void showDownloadStarted(Action cancel) = 0;
    virtual void showExpectedLength(std::uint64_t bytes) = 0;
    virtual void showDataReceived(std::uint64_t bytes) = 0;
    virtual void showExtractionStarted() = 0;
    virtual void showExtractionProgress(double fraction) = 0;
    virtual void showReadyToInstall(UpdateReply reply) = 0;
    virtual void showUpdateInFocus() = 0;
    virtual void showInstalling(bool applicationTerminated, Action retryTerminating) = 0;
    virtual void showInstalled(bool relaunched, Action acknowledge) = 0;
    virtual void dismissInstallation() = 0;
};

/// The driver that answers with windows. The interface kit has the real one.
class StandardUpdateDriver : public UpdateUserDriver {
public:
    /// Brings its windows in front of the application's own, and keeps them there while the application is active.
    virtual void lift() = 0;
    /// An alert with one button.
    virtual void showNotice(const QString& message, const QString& button, Action closed) = 0;
};

} // namespace zv
