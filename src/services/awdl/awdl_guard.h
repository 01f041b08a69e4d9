#pragma once

#include "base/log/app_log.h"
#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "runtime/observation.h"
#include "runtime/text.h"
#include "services/awdl/awdl_helper.h"
#include "services/awdl/awdl_policy.h"
#include "services/awdl/flag_watch.h"

#include <functional>
#include <memory>
#include <optional>

namespace zv {

/// Whether this machine has an interface named awdl0.
[[nodiscard]] bool awdlInterfaceExists();

/// Decides whether awdl0 is held down during a session, has the daemon do it, and tells the interface
/// what to show. Observable; main thread only.
class ZVAwdlGuard {
public:
    static constexpr double beatSeconds = 2;

    /// Each of the first three may be null. Without a helper the guard only computes its flags.
    /// `wifi` tells whether the machine is on Wi-Fi, and runs on a worker thread.
    ZVAwdlGuard(std::shared_ptr<ZVAwdlHelper> helper, UserDefaults* store, std::function<bool()> wifi,
                Clock& clock = systemClock(), std::function<bool()> hasInterface = awdlInterfaceExists);

    [[nodiscard]] const ZVAwdlPolicy& policy() const { return policy_(); }
    [[nodiscard]] std::optional<ZVAwdlChoice> choice() const { return policy_->choice; }
    [[nodiscard]] bool showSheet() const { return policy_->sheet(); }
    [[nodiscard]] bool offerButton() const { return policy_->offer(); }
    [[nodiscard]] bool showMark() const { return active_() && policy_->hold(); }
    /// The daemon has confirmed that awdl0 is down.
    [[nodiscard]] bool active() const { return active_(); }
    [[nodiscard]] bool needsApproval() const { return needsApproval_(); }
    /// Whether this machine has the interface at all, read now.
    [[nodiscard]] bool hasInterface() const { return hasInterface_ && hasInterface_(); }

    void setSession(bool active);
    void setWifi(bool onWifi);
    void setCameraNeedsAwdl(bool needed);

    void answer(ZVAwdlAnswer answer);
    void setChoice(ZVAwdlChoice choice);
    void turnOffThisSession();
    void openApproval();
    void quit();

    LogLine journal = ZVAppLog::line;

private:
    void watchWifi();
    void saveChoice();
    void apply(const QString& reason);
    void hold();
    void beat();
    void release();
    void askToHold(const QString& op);
    void log(const QString& text) const;

    std::shared_ptr<ZVAwdlHelper> helper_;
    UserDefaults* store_;
    std::function<bool()> wifiRead_;
    Clock& clock_;
    std::function<bool()> hasInterface_;

    Observable<ZVAwdlPolicy> policy_;
    Observable<bool> active_;
    Observable<bool> needsApproval_;
    bool holding_ = false;
    Timer beatTimer_;
    std::optional<ZVFlagWatch> wifiWatch_;
    Lifetime lifetime_;
};

} // namespace zv
