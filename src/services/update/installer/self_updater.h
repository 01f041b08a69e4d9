#pragma once

#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "runtime/net/http_session.h"
#include "services/update/installer/installation.h"
#include "services/update/installer/update_user_driver.h"

namespace zv {

enum class UpdateCheckKind { userInitiated = 0, background = 1 };

/// What `SelfUpdater` asks and tells its owner.
class SelfUpdaterDelegate {
public:
    virtual ~SelfUpdaterDelegate() = default;

    [[nodiscard]] virtual QStringList allowedChannels() const = 0;
    /// Refuses by throwing an `UpdateError`.
    virtual void mayCheck(UpdateCheckKind kind) = 0;
    virtual void feedLoaded(const std::vector<UpdateItem>& items) = 0;
    virtual void aborted(const UpdateError& error) = 0;
    /// Never told of a cycle that ends in an install, since the application ends with it.
    virtual void cycleFinished(UpdateCheckKind kind, const std::optional<UpdateError>& error) = 0;
};

/// Finds, downloads, verifies and installs a new version of the application, one cycle at a time, and leaves
/// every decision to its user driver. Main thread only.
class SelfUpdater {
public:
    /// What it needs of the world around it.
    struct Host {
        Clock& clock;
        HttpSession http;
        std::filesystem::path program; ///< the running one
        std::function<void()> quit;    ///< asks the application to quit in its normal way
    };

    SelfUpdater(Host host, UpdateFeedSource feed, UpdateUserDriver& driver, SelfUpdaterDelegate& delegate);

    /// Throws `UpdateError` when the program does not run from a per-user install.
    void start(double checkIntervalSeconds);

    [[nodiscard]] bool automaticChecks() const { return automaticChecks_.value_or(false); }
    void setAutomaticChecks(bool on) { automaticChecks_ = on; }

    [[nodiscard]] bool cycleInProgress() const { return cycleInProgress_; }
    [[nodiscard]] bool canCheck() const { return installation_ && !cycleInProgress_; }

    void checkForUpdates();
    void checkInBackground();

    /// The application's last act: makes a waiting update current. Returns the program to start in its place,
    /// when a relaunch was asked for.
    [[nodiscard]] std::optional<std::filesystem::path> installAtQuit();

private:
    void beginCycle(UpdateCheckKind kind);
    Task<> runCycle(UpdateCheckKind kind);
    Task<> findAndInstall(UpdateCheckKind kind);
    Task<UpdateItem> findUpdate();
    Task<UpdateChoice> offer(UpdateItem item, UpdateCheckKind kind);
    Task<> downloadAndStage(UpdateItem item);
    Task<> holdUntilInstalled(std::int64_t build);
    Task<> showFailure(UpdateError error);
    [[nodiscard]] std::function<void()> cancellation() const;

    Host host_;
    UpdateFeedSource feed_;
    UpdateUserDriver& driver_;
    SelfUpdaterDelegate& delegate_;
    std::optional<Installation> installation_;
    std::optional<bool> automaticChecks_;
    bool cycleInProgress_ = false;
    std::optional<std::int64_t> waitingBuild_;
    bool relaunch_ = false;
    Timer schedule_;
    TaskHandle cycle_;
    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
