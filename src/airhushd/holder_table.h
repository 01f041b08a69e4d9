#pragma once

#include "airhushd/state_file.h"

#include <functional>
#include <string>

/// The daemon's core: keeps awdl0 down while the table has a holder, and puts it back afterwards.
/// Each operation is one transaction on the state file under its lock; nothing stays in memory.
/// `now` is in seconds since 1970.
namespace zv {

/// All that the core knows of the world.
struct zv_awh_ops {
    std::function<int()> get_up;         ///< `kAwhUp`, `kAwhDown` (also when absent) or `kAwhUnknown`.
    std::function<bool(bool up)> set_up; ///< True on success.
    std::function<bool(int pid)> alive;
    std::function<void(const std::string&)> log; ///< May be empty.
};

/// The outcome of one operation. `ok` with an `err` means that it took effect but a later step failed.
struct zv_awh_res {
    bool ok = false;
    bool locked = false; ///< The lock was taken. Without it, `snap` and `holders` say nothing of the table.
    int up = kAwhUnknown;
    int snap = kAwhUnknown;
    int holders = 0;
    int changes = 0; ///< How often the operation raised or lowered awdl0.
    std::string err;
};

/// Adds the process as a holder, or renews its beat, and lowers awdl0.
zv_awh_res zv_awh_hold(const std::string& path, const zv_awh_ops& ops, int pid, double now);

zv_awh_res zv_awh_release(const std::string& path, const zv_awh_ops& ops, int pid);

/// Drops holders that ended or fell silent, lowers awdl0 again for the rest, and retries a pending restore.
zv_awh_res zv_awh_tick(const std::string& path, const zv_awh_ops& ops, double now, double timeoutSeconds);

zv_awh_res zv_awh_status(const std::string& path, const zv_awh_ops& ops);

/// Drops every holder and restores awdl0.
zv_awh_res zv_awh_term(const std::string& path, const zv_awh_ops& ops);

} // namespace zv
