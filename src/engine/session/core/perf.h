#pragma once

/// The session core: the performer's half of a recording session.
///
/// It decides which card frame plays which sample of the backing track (the minus), and which tag each captured
/// frame carries. Two threads work on it and never wait for each other: the audio callback runs `zv_perf_io`,
/// and the network thread everything else. Each part of the record says whose it is.

#include "engine/blackbox/inventory_queue.h"
#include "engine/blackbox/resend_queue.h"
#include "engine/blackbox/take_record.h"
#include "engine/control/control_state.h"
#include "engine/dsp/headphone_mix.h"
#include "engine/dsp/io_block.h"
#include "engine/dsp/minus_codec.h"
#include "engine/memory/minus_memory.h"
#include "engine/session/core/anchoring.h"
#include "engine/session/core/capture.h"
#include "engine/session/core/input_watch.h"
#include "engine/session/core/meter_feed.h"
#include "engine/session/core/minus_reception.h"
#include "engine/session/core/minus_track.h"
#include "engine/session/core/playback.h"
#include "engine/session/core/producer_link.h"
#include "engine/session/core/recovery.h"
#include "engine/session/core/session_format.h"
#include "engine/session/core/take_sender.h"
#include "engine/session/core/timeline.h"
#include "os/contract.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zv {

/// While it is set, a core created then does not follow a new producer epoch without reconnecting.
extern bool zv_perf__r280_off;

/// Its parts call back into it, so it never moves.
struct zv_perf {
    zv_perf(core::SessionFormat sessionFormat, zv_log* engineLog);

    // Settled before any thread starts.
    const core::SessionFormat format;
    zv_log* const log;
    const bool followsEpochs = !zv_perf__r280_off;
    MinusMemoryPtr memory; ///< May be null, as may the two queues.
    std::unique_ptr<zv_rsv> resendQueue;
    std::unique_ptr<zv_binv_tx> inventoryQueue;

    // Where the threads meet.
    TakeRecord take;
    core::MinusTrack minus;
    core::Timeline timeline;
    ControlState control;
    core::MeterFeed meters;
    zv_pmix mix;

    // The audio callback's.
    core::Capture capture;
    core::Playback playback;

    // The network thread's. What a round without a session reads of them lies together, beside the start of
    // the link, where its transport's queues begin: not past the reception's and the sender's 100 KB.
    core::Session session;
    core::Recovery recovery;
    core::InputWatch inputWatch;
    Ticks lastStatusRound = 0;
    core::ProducerLink link;
    core::MinusReception reception;
    core::TakeSender sender;

    [[no_unique_address]] os::Pinned pinned;
};

// Creation and options, before the threads start: once the audio has run, an option is refused (debug builds stop).

/// Null when memory is short.
[[nodiscard]] std::unique_ptr<zv_perf> zv_perf_init(const core::SessionFormat& format, zv_log* log);

/// Each returns 0, or -1 when the core has to do without.
int zv_perf_mem_on(zv_perf& perf);
int zv_perf_meters_on(zv_perf& perf, const std::string& sharedFile);
int zv_perf_minus_codec(zv_perf& perf, const zv_mcodec* codec);

// Audio thread.

/// One cycle: takes the captured block and fills the headphones. It takes no lock, allocates nothing, logs nothing.
void zv_perf_io(zv_perf& perf, const IoBlock& block) noexcept;

// Network thread.

/// A new link: frames go to `output`, at most `limitBytes` at a time, beginning with HELLO.
void zv_perf_connected_q(zv_perf& perf, zv_buf& output, std::size_t limitBytes, Ticks now);
/// The link is gone. The session stays, for the next link to resume.
void zv_perf_disconnected(zv_perf& perf, Ticks now, const char* reason);
/// The session has left the engine, with its link or without one. What the card captures from now on is no take.
void zv_perf_leave(zv_perf& perf, Ticks now);

/// Handles a frame from the producer. Returns 0, or -1 when the link must close.
int zv_perf_msg(zv_perf& perf, Ticks now, const zv_frame& frame);

/// One round of everything that the core sends and watches; also without a link.
void zv_perf_poll(zv_perf& perf, Ticks now);

/// Whether the producer says that its transport rolls.
[[nodiscard]] bool zv_perf_rolling(const zv_perf& perf);

/// Logs the figures of the whole run, once the threads have stopped.
void zv_perf_summary(zv_perf& perf);

// Any thread.

/// The `snap_flag` bits.
[[nodiscard]] std::uint32_t zv_perf_flags(const zv_perf& perf);

} // namespace zv
