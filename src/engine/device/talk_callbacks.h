#pragma once

/// How the engine and the application's talk session exchange speech: mono blocks of 10 ms at 48 kHz,
/// always on the engine's talk thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace zv {

inline constexpr std::uint32_t kTalkRate = 48000;
inline constexpr std::size_t kTalkBlockSamples = 480;

/// Fills the block with the producer's voice; false when none was ready.
using TalkPull = std::function<bool(std::span<float, kTalkBlockSamples> block)>;
/// Takes a block of the performer's voice.
using TalkPush = std::function<void(std::span<const float, kTalkBlockSamples> block)>;

/// Stands in for the talk session when the engine runs with `talk_test`.
class TalkTestPair {
public:
    /// Half a second of 440 Hz in every second and a half. The pair must outlive the callbacks.
    [[nodiscard]] TalkPull pull();
    [[nodiscard]] TalkPush push();

    /// The largest sample that was pushed in the last whole second, in millionths. Any thread.
    [[nodiscard]] std::uint32_t pushedPeakMillionths() const noexcept { return publishedPeak_.load(); }

private:
    std::uint64_t samplesPulled_ = 0;
    std::size_t samplesMeasured_ = 0;
    std::uint32_t runningPeak_ = 0;
    std::atomic<std::uint32_t> publishedPeak_{0};
};

} // namespace zv
