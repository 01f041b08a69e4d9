#pragma once

#include "engine/host/local_network.h"
#include "engine/link/connection.h"
#include "engine/link/stack_chooser.h"
#include "engine/session/config.h"
#include "engine/session/network/session_desk.h"

#include <atomic>
#include <optional>

namespace zv::network {

/// Makes the connections of one session: when to try, through which network stack, and what to log about it.
class Dialer {
public:
    enum class Progress { pending, connected, failed };

    /// All three must outlive it; the order's destination may change between attempts.
    Dialer(const zv_pc_cfg& config, const SessionOrder& order, const std::atomic<bool>& lanDenied);

    [[nodiscard]] bool usesTls() const;

    /// Without a pause there is no further attempt.
    void retryAfter(std::optional<double> seconds, Ticks now);

    /// True when an attempt was due and has begun.
    [[nodiscard]] bool startIfDue(zv_xc& connection, Ticks now);
    [[nodiscard]] Progress advance(zv_xc& connection, Ticks now);

    void logSettings() const;
    void logSummary() const;

private:
    [[nodiscard]] zv_tls_opt tlsSettings() const;
    [[nodiscard]] bool mustWaitForRestrictedRegion(Ticks now);
    /// Returns 0 or an errno.
    [[nodiscard]] int connect(zv_xc& connection);
    void noteFailure(const zv_conn_outcome& outcome, Ticks now);
    void noteSuccess(const zv_xc& connection);
    [[nodiscard]] LanCheck probeLocalNetwork() const;

    const zv_pc_cfg& config_;
    const SessionOrder& order_;
    const std::atomic<bool>& lanDenied_;
    zv_log* log_;
    std::optional<Ticks> nextAttempt_ = 0;
    zv_netpath stacks_;
    int lastStack_ = ZV_NET_AUTO;
    zv_fail_run failures_;
    zv_ln_watch localNetwork_;
    bool denialReported_ = false;
};

} // namespace zv::network
