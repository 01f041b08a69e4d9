#pragma once

#include "runtime/app_info.h"
#include "services/update/driver/driver_update.h"
#include "services/update/installer/self_updater.h"
#include "services/update/quiet_user_driver.h"
#include "services/update/update_policy.h"
#include "services/update/update_prefs.h"

namespace zv {

/// Keeps the application current and out of the way of sessions. Main thread only.
///
/// While `inSession` is true nothing is checked, downloaded or installed, but for one background check at launch.
/// A downloaded update waits, and is installed when the application quits outside a session, or at once on request.
class AppUpdater final : private SelfUpdaterDelegate {
public:
    static constexpr const char* lastCheckKey = "vantrell.update.lastCheck";

    struct Setup {
        AppInfo bundle; ///< see `withFeed`
        bool checkFeedAtLaunch = true;
        UserDefaults& defaults;
        std::function<bool()> inSession;
        LogLine log;
        StandardUpdateDriver& windows;
        SelfUpdater::Host host;
    };

    /// `bundle` with the feed's two entries; unchanged unless `program` runs from a per-user install,
    /// since a build tree or a system install cannot replace itself.
    [[nodiscard]] static AppInfo withFeed(AppInfo bundle, const std::filesystem::path& program, const QString& feedUrl,
                                          const QByteArray& publicKey);

    explicit AppUpdater(Setup setup);

    /// After every poll and every change of a setting, so it must be cheap.
    std::function<void()> onChange;
    std::function<void()> onDownloadStarted;
    std::function<void(const QString& version)> onReadyToInstall;
    /// Gets the feed's driver offers and the poll's ticks, when a host attaches one.
    std::unique_ptr<DriverUpdate> driverUpdate;

    [[nodiscard]] bool isConfigured() const { return UpdatePolicy::isConfigured(setup_.bundle.entries); }
    [[nodiscard]] bool canCheck() const { return canCheck_(); }
    [[nodiscard]] const UpdatePrefs& prefs() const { return prefs_(); }
    [[nodiscard]] const UpdateStatus& status() const { return status_(); }
    [[nodiscard]] UpdateStatus shownStatus() const;
    [[nodiscard]] std::optional<QString> readyVersion() const;
    [[nodiscard]] std::optional<double> lastCheck() const;

    void start();

    /// The updates card's button.
    void checkNow();
    /// The menu command.
    void checkForUpdates();
    /// Installs and relaunches at once, for a join that needs a newer application.
    void updateNow(std::function<void(UpdateNowState)> progress);

    void setChannel(UpdateChannel channel);
    void setAutoCheck(bool on);
    void setAutoInstall(bool on);

    /// True when the quit must wait until `done` is called.
    [[nodiscard]] bool prepareToQuit(bool inSession, std::function<void()> done);
    /// The application's last act; see `SelfUpdater::installAtQuit`.
    [[nodiscard]] std::optional<std::filesystem::path> installAtQuit();

    void showUpdatedNoticeIfNeeded(std::function<QString(const QString& version)> title, const QString& button);

private:
    void reportDriverEvents();
    void poll();
    /// Whether the user may check now: "Check for Updates…" is greyed otherwise.
    void workOutCanCheck();
    void checkInBackground();
    void watchCheck(bool ready);
    void savePrefs();
    void changed() const;
    void later(double seconds, std::function<void()> action);
    [[nodiscard]] bool busy() const { return setup_.inSession(); }
    [[nodiscard]] bool statusIs(UpdateStatus::Kind kind) const { return status_->kind == kind; }

    [[nodiscard]] QStringList allowedChannels() const override;
    void mayCheck(UpdateCheckKind kind) override;
    void feedLoaded(const std::vector<UpdateItem>& items) override;
    void aborted(const UpdateError& error) override;
    void cycleFinished(UpdateCheckKind kind, const std::optional<UpdateError>& error) override;

    Setup setup_;
    Observable<bool> canCheck_;
    Observable<UpdatePrefs> prefs_;
    Observable<UpdateStatus> status_;
    LaunchCheck launch_;
    CheckWatch watch_;
    bool stalled_ = false;
    /// The running cycle found an update: an error that ends it is the update's own, which then is not on offer.
    bool foundInCycle_ = false;
    UpdateFlow flow_;
    QuietUserDriver driver_;
    std::unique_ptr<SelfUpdater> updater_;
    Timer timer_;
    std::vector<Timer> delayed_;
    Lifetime lifetime_;
};

} // namespace zv
