#pragma once

/// The engine's log: one text file, rotated at 20 MiB, shared by all threads but the audio callback.
/// Whoever logs holds a plain `zv_log*`, which may be null.

#include <memory>
#include <string>

namespace zv {

struct zv_log;

/// Stops the sweeper, closes the file and frees the log.
void zv_log_close(zv_log* log) noexcept;

struct zv_log_closer {
    void operator()(zv_log* log) const noexcept { zv_log_close(log); }
};
using zv_log_ptr = std::unique_ptr<zv_log, zv_log_closer>;

/// Never fails: with an empty path, or a file that cannot be opened, lines go to standard error. Nor is anything but a
/// plain file of the user's own written at the path, reached by no link: the name may be in a folder that others can
/// write to, where a pipe would hold the start up and another user's file would give that user the log.
/// A log in the default folder sweeps that folder now and every hour.
zv_log_ptr zv_log_open(const std::string& path, bool alsoStderr);

/// Writes "[hh:mm:ss.mmm] text", its control characters escaped (`os::loggable`) and cut to 2,047 bytes.
[[gnu::format(printf, 2, 3)]] void zv_logf(zv_log* log, const char* format, ...);

} // namespace zv
