#pragma once

#include "airhushd/client_requirement.h"
#include "airhushd/holder_table.h"
#include "os/file_descriptor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

/// Turns client connections into holders, and ticks the table while there is something to watch.
/// All of it runs on one thread; only the two counters may be read from another.
namespace zv {

struct zv_awh_cfg {
    std::string state_path;
    zv_awh_ops ops;
    std::optional<ClientRequirement> client_req; ///< None serves everybody.
    double timeout = 10;                         ///< Seconds of silence after which a holder is dropped.
    double period = 1;                           ///< Seconds between ticks.
};

/// One accepted client.
struct peer_ctx {
    os::FileDescriptor socket; ///< Empty once the client has gone.
    int pid = 0;
    bool holding = false;
    /// Readable when the process ends, even if a child of it has inherited the socket.
    os::FileDescriptor exit_watch = {};
};

struct airhushd_service {
    zv_awh_cfg cfg;
    os::FileDescriptor listener;
    std::list<peer_ctx> peers;
    /// None while the timer is off: an idle daemon does no periodic work.
    std::optional<std::chrono::steady_clock::time_point> next_tick;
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

inline std::uint64_t airhushd_rejected(const airhushd_service& service) {
    return service.rejected_;
}

} // namespace zv
