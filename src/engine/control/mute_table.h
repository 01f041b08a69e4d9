#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

/// The stretches of one session's take that are zeros because the microphone was closed. Its owner guards it.
struct MuteTable {
    static constexpr std::size_t kCapacity = 256;
    /// The end of an interval that still runs.
    static constexpr std::int64_t kOpenEnd = -1;

    struct Interval {
        std::int64_t startTag = 0;
        std::int64_t endTag = 0;
        std::optional<std::int64_t> endSent; ///< What the producer was last told on this link.
    };

    std::uint64_t session = 0;
    std::vector<Interval> intervals;
    std::uint32_t overflows = 0;

    /// Adds an interval, or moves the end of the newest when it has the same start.
    void report(std::uint64_t ofSession, std::int64_t startTag, std::int64_t endTag) {
        if (ofSession != session) intervals.clear();
        session = ofSession;
        if (!intervals.empty() && intervals.back().startTag == startTag) {
            intervals.back().endTag = endTag;
        } else if (intervals.size() < kCapacity) {
            intervals.push_back({startTag, endTag});
        } else {
            ++overflows;
        }
    }

    void forgetWhatWasSent() {
        for (Interval& interval : intervals) interval.endSent.reset();
    }
};

} // namespace zv
