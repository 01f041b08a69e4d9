#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace zv {

/// Tells the system that a session is running, so that the process's timers are not put off to save power.
/// A replaceable pair of operations for the main thread; each token of `begin` goes to `end` once.
struct SessionActivity {
    using Options = std::uint64_t;
    using Token = std::shared_ptr<void>;

    static constexpr Options userInitiatedAllowingIdleSleep = 0x00EF'FFFF;
    static constexpr Options latencyCritical = 0xFF'0000'0000;

    static constexpr Options options = userInitiatedAllowingIdleSleep | latencyCritical;
    static constexpr const char* reason = "ZOLVANE session";

    std::function<Token(Options options, const QString& reason)> begin;
    std::function<void(const Token& token)> end;

    /// Linux throttles no process for being in the background, but it does gather wake-ups. While any
    /// latency-critical activity lasts, the calling thread's timer slack is the least possible.
    [[nodiscard]] static SessionActivity system();
};

} // namespace zv
