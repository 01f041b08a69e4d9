#pragma once

/// Where the card stood when the engine was killed, reckoned from the live take that the producer had shortly before.

#include <cstdint>

namespace zv::test {

/// What the producer held of its current take at one look.
struct TakeReading {
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint64_t end = 0; ///< One past the highest tag that had arrived.
};

/// Whether `now`, read after `first`, shows audio of the same take arriving, so that its end is where the card was
/// a one-way delay before. A take opens when the producer welcomes its session, J before the first frame is even
/// captured: until a frame has arrived, its end says nothing. A look at another session begins the watch anew.
[[nodiscard]] bool showsArrivingAudio(TakeReading& first, const TakeReading& now);

} // namespace zv::test
