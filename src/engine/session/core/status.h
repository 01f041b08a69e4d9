#pragma once

/// Once a second the session core tells the producer, and its own log, how things stand. Network thread.

namespace zv {
struct zv_perf;
}

namespace zv::core {

/// Catches up on missed seconds, so the log has a line for each.
void reportStatusEachSecond(zv_perf& perf);

void sendStatFrame(zv_perf& perf);
void logStatusLine(zv_perf& perf, double largestGapMs);

/// How much of the backing track is received and not yet played; 0 unless the session is live.
[[nodiscard]] double minusReserveMs(const zv_perf& perf);

} // namespace zv::core
