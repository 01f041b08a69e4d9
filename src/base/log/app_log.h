#pragma once

#include <QString>

#include <cstdint>
#include <optional>

/// The process's log: one file a run, fed through standard output and standard error, so that what
/// libraries print lands there too. Best effort; nothing here reports an error. `now` is in seconds since 1970.
namespace zv::ZVAppLog {

inline constexpr double keepSeconds = 14 * 24 * 3600;
inline constexpr std::int64_t maxTotalBytes = 200 * 1024 * 1024; ///< of one role's earlier logs

[[nodiscard]] QString defaultDir();

/// "artist-20260314-091502.log", in local time.
[[nodiscard]] QString fileName(const QString& role, double now);

/// Sends both standard streams into a new file in `dir` and returns its path. Without `force`, only when
/// standard error is a character device other than a terminal, where nobody would read it. Nothing but a plain file of
/// this user's, reached by no link, is written at the path: otherwise standard error is told why, and stays.
/// Call once, before any thread starts.
std::optional<QString> redirect(const QString& role, const QString& dir, bool force, double now);

/// Deletes the role's logs that are too old, then the oldest until the rest fit, sparing `keep`.
/// Returns how many it set out to delete.
int sweep(const QString& dir, const QString& role, const QString& keep, double now);

/// Sends the toolkit's messages, `qWarning` and its like from our code and from the libraries', through `line`, so
/// that a peer's or a file's text in one of them keeps to its line as in every other. A message of several lines
/// becomes one, its line feeds escaped as the engine's are. Call once, before any thread starts.
void takeToolkitMessages();

/// Writes one line, stamped with the time and its control characters escaped (`os::loggable`), to standard error.
/// Any thread; lines do not interleave.
void line(const QString& text);

} // namespace zv::ZVAppLog
