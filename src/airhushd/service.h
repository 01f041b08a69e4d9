#pragma once

#include "airhushd/client_requirement.h"
#include "airhushd/holder_table.h"
#include "airhushd/login_user.h"
#include "airhushd/peer_access.h"
#include "os/file_descriptor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>

/// Turns client connections into holders, and ticks the table while there is something to watch.
/// All of it runs on one thread; only the two counters may be read from another.
///
/// Whoever may connect costs it little: each user keeps a few connections and holders at most, counted for the
/// person whose uid it is (`zv_awh_login_users`), and a share of both is kept for root; each user may connect only
/// so often, a connection that holds nothing is closed once it has been silent for the time-out, refusals are logged
/// a line a second, and when the descriptors run out it stops accepting for a moment instead of spinning.
namespace zv {

/// Connections at once, from everybody and from one user. Each costs two descriptors at most.
constexpr std::size_t kAwhMaxPeers = 64;
constexpr std::size_t kAwhMaxPeersPerUser = 8;
/// Holders (processes) of one user, so that nobody can take the whole table of 16.
constexpr std::size_t kAwhMaxHoldersPerUser = 4;
/// What the other users together leave to root, of the connections and of the table.
constexpr std::size_t kAwhPeersKeptForRoot = 8;
constexpr std::size_t kAwhHoldersKeptForRoot = 4;
/// New connections of one user other than root: this many at once, and then this many a second. Beyond that they
/// are closed unheard, and accepting rests a moment, so that reconnecting flat out costs the daemon little.
constexpr double kAwhConnectionBurstPerUser = 8;
constexpr double kAwhConnectionsPerUserPerSecond = 4;
constexpr std::chrono::milliseconds kAwhAcceptRest{20};
/// How long accepting waits after the process has run out of descriptors.
constexpr std::chrono::milliseconds kAwhAcceptPause{250};

struct zv_awh_cfg {
    std::string state_path;
    zv_awh_ops ops;
    zv_awh_access access;         ///< Who may ask.
    ClientRequirement client_req; ///< Our program, for the log.
    double timeout = 10;          ///< Seconds of silence after which a holder is dropped, and a connection closed.
    double period = 1;            ///< Seconds between ticks.
};

/// One accepted client.
struct peer_ctx {
    os::FileDescriptor socket; ///< Empty once the client has gone.
    int pid = 0;
    uid_t uid = 0;
    uid_t user = 0; ///< Whom it acts for, as the limits count.
    bool holding = false;
    /// Readable when the process ends, even if a child of it has inherited the socket.
    os::FileDescriptor exit_watch = {};
    std::chrono::steady_clock::time_point heard = {};  ///< Its connection or last request.
    std::chrono::steady_clock::time_point beaten = {}; ///< Its last hold or beat that took effect.
    std::string description = {};                      ///< For the log.
};

/// Lets one refusal line a second through to the log, and counts the others into the next one, or into a line of
/// their own once their second is over.
struct airhushd_refusals {
    std::chrono::steady_clock::time_point next_line = {};
    std::uint64_t held_back = 0;
};

/// How many connections a user may still open at once.
struct airhushd_pace {
    double turns = kAwhConnectionBurstPerUser;
    std::chrono::steady_clock::time_point counted = {};
};

struct airhushd_service {
    zv_awh_cfg cfg;
    os::FileDescriptor listener;
    std::list<peer_ctx> peers;
    zv_awh_login_users login_users;
    std::map<uid_t, airhushd_pace> paces; ///< Of the users who connected lately.
    /// None while the timer is off: an idle daemon does no periodic work.
    std::optional<std::chrono::steady_clock::time_point> next_tick;
    /// Set while accepting waits for descriptors.
    std::optional<std::chrono::steady_clock::time_point> accept_again;
    airhushd_refusals refusals;
    std::atomic<std::uint64_t> served_ = 0;
    std::atomic<std::uint64_t> rejected_ = 0;
};

/// Takes over a listening socket, and clears up what an earlier daemon left in the table.
void airhushd_listen(airhushd_service& service, os::FileDescriptor listener, zv_awh_cfg cfg);

/// Serves until `stopFd` becomes readable.
void airhushd_serve(airhushd_service& service, int stopFd);

/// Drops every holder and restores the interface.
void airhushd_term(airhushd_service& service);

/// Seconds since 1970.
double airhushd_now();

inline std::uint64_t airhushd_served(const airhushd_service& service) {
    return service.served_;
}

/// Connections refused: by users who may not ask, and beyond the limits above.
inline std::uint64_t airhushd_rejected(const airhushd_service& service) {
    return service.rejected_;
}

} // namespace zv
