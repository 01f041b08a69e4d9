#pragma once

/// Where the card stood when the engine was killed, reckoned from the live take that the producer had shortly before.

#include <cstdint>
#include <set>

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

/// The session that the card was recording into at a kill, and one past the last frame it can be said to have
/// captured for it.
struct CardPlace {
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint64_t end = 0;
};

/// Where the card stood at a kill, from the last `look` at the live take (`arriving` if it showed its audio arriving),
/// the card's frames since that look, the producer's latest take at the kill, and the sessions of engines killed
/// before. The card runs on, so a take seen arriving is placed that far past its end then. But a session that the
/// producer welcomed after the look is the one the card was recording into, and the look says nothing of it; nor does
/// a look that never saw audio arrive. Such a take is placed no further than what of it has arrived: a take that
/// opened with nothing in it has no place yet. A killed engine's session is never taken up by the next engine, which
/// starts without one: audio of it that arrives after the kill had been sent before, and places nothing.
[[nodiscard]] CardPlace placeAtKill(const TakeReading& look, bool arriving, std::uint64_t framesSince,
                                    const TakeReading& atKill, const std::set<std::uint64_t>& killed);

} // namespace zv::test
