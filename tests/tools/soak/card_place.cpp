#include "tools/soak/card_place.h"

#include <algorithm>

namespace zv::test {

bool showsArrivingAudio(TakeReading& first, const TakeReading& now) {
    if (now.session != first.session) first = now;
    return now.end > first.end && now.end > now.t0;
}

CardPlace placeAtKill(const TakeReading& look, bool arriving, std::uint64_t framesSince, const TakeReading& atKill,
                      const std::set<std::uint64_t>& killed) {
    if (killed.contains(atKill.session)) return {atKill.session, atKill.t0, atKill.t0};
    if (atKill.session == look.session && arriving) return {look.session, look.t0, look.end + framesSince};
    return {atKill.session, atKill.t0, std::max(atKill.end, atKill.t0)};
}

} // namespace zv::test
