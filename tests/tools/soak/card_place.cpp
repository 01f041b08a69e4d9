#include "tools/soak/card_place.h"

namespace zv::test {

bool showsArrivingAudio(TakeReading& first, const TakeReading& now) {
    if (now.session != first.session) first = now;
    return now.end > first.end && now.end > now.t0;
}

} // namespace zv::test
