#pragma once

#include "engine/link/connect.h"
#include "engine/util/log.h"
#include "engine/wire/capabilities.h"
#include "os/crypto.h"
#include "standins/producer/backing_track.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zv::standin {

/// A relay to wait on, in role A.
struct ProducerRelay {
    std::string address;
    std::string token;
    std::string via;
    std::string caFile;
    int transport = ZV_XT_AUTO;
};

struct ProducerOptions {
    /// Where it listens without a relay; port 0 is any free one.
    std::string listen = "127.0.0.1:0";
    std::optional<ProducerRelay> relay;
    std::optional<os::Key> roomKey;
    zv_log* log = nullptr;

    /// The project's rate. A performer at another one is refused and told so.
    std::uint32_t rate = 48000;
    std::string name = "Producer";
    std::uint32_t caps = ZV_CAP_METERS | ZV_CAP_BINV | ZV_CAP_BINV11 | ZV_CAP_BB | ZV_CAP_KO;
    std::uint32_t codecs = ZV_CODEC_LLC | ZV_CODEC_MONO;
    /// J and D. Both are generous, so that a busy machine neither starves the performer nor drops its take.
    double jitterSeconds = 1.5;
    double delaySeconds = 10;

    BackingTrack track = testSignal;
    std::uint64_t firstIndex = 1'000'000;
    bool opus = false; ///< For a performer that offers it.
    double beatsPerMinute = 120;
};

/// What a test may change while the producer runs.
struct ProducerSwitches {
    bool reachable = true;     ///< Off cuts the link and keeps it down.
    bool welcomes = true;      ///< Off leaves a performer linked but without a session.
    bool rolling = false;      ///< The transport plays or records; the performer then resends cautiously.
    bool sendsMinus = true;    ///< Off withholds the backing track, which runs on meanwhile.
    bool hearsTake = true;     ///< Off loses the live take, but not what is resent.
    bool asksForGaps = true;   ///< Also for what an inventory offers.
    bool acknowledges = false; ///< On confirms all it has, which lets the performer delete it.
};

} // namespace zv::standin
