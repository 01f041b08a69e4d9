#pragma once

#include "engine/wire/capabilities.h"
#include "standins/link_end/link_end.h"
#include "standins/producer/backing_track.h"

#include <cstdint>
#include <string>

namespace zv::standin {

struct ProducerOptions {
    /// By default it listens on a free port of the loopback interface, unsealed.
    LinkEnd::Options link;

    /// The project's rate. A performer at another one is refused and told so.
    std::uint32_t rate = 48000;
    std::string name = "Producer";
    std::uint32_t caps = ZV_CAP_METERS | ZV_CAP_BINV | ZV_CAP_BINV11 | ZV_CAP_BB | ZV_CAP_KO;
    std::uint32_t codecs = ZV_CODEC_LLC | ZV_CODEC_MONO;
    /// J and D. Both are generous, so that a busy machine neither starves the performer nor drops its take.
    double jitterSeconds = 1.5;
    double delaySeconds = 10;

    /// How long a link that a relay move left is still read when the performer does not leave it too, as it would
    /// not a relay that has died.
    double leftLinkSeconds = 5;

    BackingTrack track = testSignal;
    std::uint64_t firstIndex = 1'000'000;
    bool opus = false; ///< For a performer that offers it.
    double beatsPerMinute = 120;
};

/// What a test may change while the producer runs.
struct ProducerSwitches {
    bool welcomes = true;      ///< Off leaves a performer linked but without a session.
    bool rolling = false;      ///< The transport plays or records; the performer then resends cautiously.
    bool sendsMinus = true;    ///< Off withholds the backing track, which runs on meanwhile.
    bool hearsTake = true;     ///< Off loses the live take, but not what is resent.
    bool asksForGaps = true;   ///< Also for what an inventory offers.
    bool acknowledges = false; ///< On confirms all it has, which lets the performer delete it.
    bool speaks = true;        ///< Off sends nothing at all, not even a PONG, while the link stays open.
};

} // namespace zv::standin
