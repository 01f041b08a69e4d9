#pragma once

#include "engine/session/core/perf.h"
#include "standins/producer/backing_track.h"
#include "standins/producer/frames.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zv::test {

/// A session core without threads or sockets, on a clock that only the test moves. Its card brings the played
/// backing track back C frames later, so a take that is in place equals the track.
class CoreRig {
public:
    static constexpr std::uint32_t kRate = 48000;
    static constexpr std::uint32_t kBufferFrames = 128;
    static constexpr std::uint32_t kJitterFrames = 4800;

    /// The card has run one cycle, and a link is up. `options` sets the core's options before that cycle.
    explicit CoreRig(std::int32_t compensation = 0, const std::function<void(zv_perf&)>& options = {});

    // The producer's side.

    /// Session 7 in epoch 1, with D twice our J.
    [[nodiscard]] static zv_welcome plainWelcome();
    /// Returns like `zv_perf_msg`.
    int receive(const standin::FrameBytes& frame);
    int receiveMinus(std::uint64_t index, std::uint32_t frames);
    /// Sends the track from `index` on at the card's pace while the card runs. Returns the next index.
    std::uint64_t stream(std::uint64_t index, std::uint64_t frames);
    /// The payloads of one type that the core has sent so far.
    [[nodiscard]] std::vector<zv_frame> sent(FrameType type) const;
    /// Forgets what the core has sent, as a connection does once the kernel has taken it.
    void forgetSent() { zv_buf_clear(wire_); }

    void connect();

    // The card's side.

    void runCard(std::uint64_t frames);
    /// One cycle without a poll; `around` wraps nothing but the callback.
    void cycle(const std::function<void(const std::function<void()>&)>& around = {});

    std::unique_ptr<zv_perf> perf;
    standin::BackingTrack track = standin::testSignal;
    std::uint64_t position = 10'000; ///< The card frame between the last input and the next.
    Ticks now = 0;
    std::vector<float> headphones; ///< Of the last cycle.

private:
    zv_buf wire_;
    zv_fring loop_;
    std::vector<float> played_;
    std::vector<float> input_;
};

} // namespace zv::test
