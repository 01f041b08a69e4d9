#pragma once

#include "standins/producer/producer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zv::standin {

/// The producer's transport, rolled as a producer's application rolls it: it plays and records numbered takes and
/// tells the performer so, by the take events and the DAW-state line; it acknowledges what arrives outside the takes
/// that wait, and confirms a take once the whole of it has arrived. Call `tick` now and then, on the studio's thread.
///
///     StudioTransport transport(studio.producer());
///     transport.record();
///     ...
///     transport.stop();
///     transport.confirm();
///     ASSERT_TRUE(spinUntil([&] { transport.tick(); return transport.takes().back().confirmed; }));
class StudioTransport {
public:
    enum class State { stopped, playing, recording };

    struct Take {
        std::int64_t number = 0;
        std::uint64_t session = 0;
        zv_range tags; ///< Open-ended while it records.
        bool confirmWhenWhole = false;
        bool confirmed = false;
    };

    explicit StudioTransport(Producer& producer) : producer_(producer) {}

    /// From stopped: plays. While it plays: stops.
    void play();
    /// Starts the next take, from stopped or playing; while a take records: stops.
    void record();
    void stop();
    /// Has every stopped take confirmed once the whole of it has arrived; returns how many wait for that.
    int confirm();

    /// Acknowledges what has arrived outside waiting takes, tells how far a waiting take has arrived, sends the
    /// DAW state again now and then, and confirms each take that is whole and is to be confirmed, or with
    /// `confirmsByItself` any take that is whole.
    void tick();
    bool confirmsByItself = true;
    /// Told the number of each take that it confirms.
    std::function<void(std::int64_t)> onConfirmed;
    /// Asked before a whole take is confirmed; false puts it off until the next tick.
    std::function<bool(const Take&)> mayConfirm;

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::vector<Take>& takes() const { return takes_; }
    /// The tags it has acknowledged, by session.
    [[nodiscard]] const std::map<std::uint64_t, zv_rs>& acknowledged() const { return acknowledged_; }

private:
    void roll(State state);
    void sendDawState();
    void mark(const Take& take);
    void confirm(Take& take);
    void acknowledgeOutsideTakes();
    [[nodiscard]] std::uint64_t playhead() const;

    Producer& producer_;
    State state_ = State::stopped;
    std::vector<Take> takes_;
    std::map<std::int64_t, std::int64_t> percentSent_; ///< By take.
    std::map<std::uint64_t, zv_rs> acknowledged_;
    std::int64_t confirmedCount_ = 0;
    int ticksSinceDawState_ = 0;
};

} // namespace zv::standin
