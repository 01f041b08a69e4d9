#pragma once

#include "engine/params/param_value.h"
#include "engine/wire/control_frame.h"
#include "engine/wire/session_frames.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv::standin {

/// What the producer has seen of the performer so far.
struct PerformerView {
    std::uint64_t session = 0; ///< The latest one.
    int sessionsOpened = 0;
    int sessionsResumed = 0;
    int rateRefusals = 0;
    int byes = 0;
    std::uint64_t sessionLeft = 0;          ///< The latest one that the performer ended with a BYE.
    std::vector<std::uint8_t> helloPayload; ///< Of the latest HELLO.

    std::uint64_t plainTakeBlocks = 0;
    std::uint64_t packedTakeBlocks = 0;
    /// TAKE frames heard on each link after a relay move had left it, by the link's number (the first is 1).
    std::map<unsigned, std::uint64_t> takeFramesOnLeftLinks;
    std::uint64_t unreadableFrames = 0;

    /// Of every PING that the producer sent and the performer answered, in milliseconds.
    std::vector<double> roundTripsMs;

    /// The latest STAT; `performer_stat` names the places.
    std::optional<zv_stat> stat;
    std::vector<std::uint64_t> statExtras;

    std::map<std::string, zv_pval> params;
    std::vector<std::string> rejectedParams;
    /// The latest value of each event that carries numbers, such as "mt", "sp", "awdl" and "mute".
    std::map<std::string, std::vector<std::int64_t>> events;
    std::vector<std::string> blobLines;
    /// Where the performer's microphone was off: the end tag of each interval, by session and first tag.
    std::map<std::pair<std::uint64_t, std::int64_t>, std::int64_t> microphoneOff;

    void noteStat(const zv_frame& frame);
    void noteControl(const zv_ctl_msg& message);
};

} // namespace zv::standin
