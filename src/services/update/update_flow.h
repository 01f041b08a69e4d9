#pragma once

#include "runtime/event_loop.h"
#include "services/update/installer/update_user_driver.h"

namespace zv {

/// Decides what happens to an update around sessions and at quit. Main thread only.
///
/// A downloaded update is held, not answered. Outside a session the application quits at once and the update
/// is installed as it ends; during a session the update is given up, and the quit waits briefly for that.
class UpdateFlow {
public:
    using Action = std::function<void()>;
    using Schedule = std::function<void(double seconds, Action)>;

    // In seconds.
    static constexpr double cancelTimeout = 3;
    static constexpr double extractTimeout = 15;
    static constexpr double flushDelay = 0.5;

    UpdateFlow(std::function<bool()> busy, std::function<bool()> autoInstall, Schedule schedule);

    [[nodiscard]] bool isReady() const { return static_cast<bool>(ready_); }
    [[nodiscard]] bool hasDeferredCheck() const { return deferred_; }

    void installNow();
    /// True when the quit must wait until `done` is called.
    [[nodiscard]] bool prepareToQuit(bool busyNow, Action done);

    void deferCheck() { deferred_ = true; }
    [[nodiscard]] bool takeDeferredCheck();
    /// Cancels a download that a session has overtaken.
    void tick();

    // The steps of a cycle.
    [[nodiscard]] UpdateChoice found(bool informationOnly, bool alreadyInstalling);
    void downloadStarted(Action cancel);
    void downloadCancelled() { cancelDownload_ = nullptr; }
    void extractionStarted();
    void readyToInstall(UpdateReply reply);
    void cycleFinished();

private:
    void giveUp();
    void letQuitGoOnAfter(double seconds);

    std::function<bool()> busy_;
    std::function<bool()> autoInstall_;
    Schedule schedule_;
    Action cancelDownload_;
    UpdateReply ready_;
    bool extracting_ = false;
    bool cancelWhenReady_ = false;
    bool deferred_ = false;
    Action quitDone_;
    Lifetime lifetime_;
};

} // namespace zv
