#include "engine/session/network/snapshot_board.h"

#include "engine/session/core/status.h"
#include "engine/session/engine.h"
#include "engine/session/engine_record.h"
#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace zv {
namespace network {
namespace {

/// A producer that talks for this long without a WELCOME has no session open yet.
constexpr double kWelcomeOverdueSeconds = 1.5;
constexpr std::int64_t kProducerTroubleBits = 0x1E;

void describeSession(const zv_perf& perf, Ticks now, zv_pc_snap& snapshot) {
    const core::ProducerLink& link = perf.link;
    snapshot.linked = link.isUp();
    snapshot.anchored = link.welcomed;
    snapshot.live = link.welcomed && perf.session.anchor.live;
    snapshot.stat_no_welcome = link.isUp() && !link.welcomed && link.stat &&
                               ticksToSeconds(ticksSince(link.connectedAt, now)) >= kWelcomeOverdueSeconds;
    snapshot.peer_linked = perf.control.isLinked();
    snapshot.session = perf.session.id;
    snapshot.flags = zv_perf_flags(perf);
    if (snapshot.live) snapshot.margin_ms = core::minusReserveMs(perf);
}

double ownRoundTripMs(const zv_nd::Connection& measured, Ticks now) {
    if (measured.rtt_last <= 0) return -1;
    const double oldestPingMs = measured.ping_t.empty() ? 0 : ticksToMs(ticksSince(measured.ping_t.front(), now));
    return std::max(measured.rtt_last, oldestPingMs);
}

void describeDelays(const zv_perf& perf, const LinkReport& report, Ticks now, zv_pc_snap& snapshot) {
    using namespace core::producer_stat;
    const core::ProducerLink& link = perf.link;
    const core::ProducerStatus status = link.producerStatus();
    snapshot.e_rtt = ownRoundTripMs(link.diagnostics.link, now);
    snapshot.link_rtt = zv_nd_link_rtt(link.diagnostics, now, link.roundTrips.last);
    if (link.diagnostics.link.d_in >= 0) snapshot.stat_delay_ms = link.diagnostics.link.d_in / 1000;
    if (status[statDelayUs] > 0) snapshot.peer_x9_ms = static_cast<double>(status[statDelayUs]) / 1000;
    snapshot.peer_x17_bits = (status[clockHoldover] & kProducerTroubleBits) != 0;
    snapshot.take_late = status.lateTakeFrames();

    const std::uint64_t waitingBytes =
        zv_tr_backlog(link.transport) + saturatingCast<std::uint64_t>(report.unacknowledgedBytes);
    snapshot.take_q_ms = perf.format.milliseconds(static_cast<double>(waitingBytes) / kBytesPerAudioFrame);
}

void describeLink(const LinkReport& report, zv_pc_snap& snapshot) {
    snapshot.path = report.path;
    snapshot.stall = report.stalled;
    snapshot.seal_state = report.sealState;
    snapshot.seal_code = report.checkCode;
    snapshot.rate_switching = report.rateSwitching;
    snapshot.rate_refused = report.rateRefused;
}

void describeStreams(const zv_perf& perf, zv_pc_snap& snapshot) {
    snapshot.take_frames = perf.sender.sentFrames;
    snapshot.mute_s = perf.format.seconds(core::openMuteFrames(perf));
    snapshot.muted_frames = perf.capture.mutes.frames;
    snapshot.tx_bytes = std::reduce(perf.link.transport.sent_b.begin(), perf.link.transport.sent_b.end());
    if (perf.resendQueue) snapshot.rs_blocks = saturatingCast<std::int64_t>(perf.recovery.resentBlocks);
    if (const auto& opus = perf.reception.opus) {
        snapshot.concealed_packets = saturatingCast<std::int64_t>(opus->counters.packetsConcealed);
    }
}

void describeSound(const zv_perf& perf, zv_pc_snap& snapshot) {
    snapshot.io_cycles = perf.take.ioCycles;
    snapshot.in_gain_db = zv_perf_in_gain_db(perf);
    snapshot.in_monitor = zv_perf_ear(perf);
    snapshot.mon_peak = perf.mix.outputPeakMillionths / 1e6;
    snapshot.dim = perf.mix.dimPerMille / 1e3;
    snapshot.talk_rms = perf.mix.outputRms;
    snapshot.p_talking = perf.mix.talkActive;
}

// These two read only what is fixed or atomic, so they are right even before the first snapshot.

static_assert(int{agg_gone::output} == int{kAggOutputMissing} && int{agg_gone::input} == int{kAggInputMissing});

void describeCard(const audio::AudioPath& audio, zv_pc_snap& snapshot) {
    const audio::CardFacts& facts = audio.card().facts;
    snapshot.card_rate = facts.rate;
    snapshot.card_buffer = facts.bufferFrames;
    snapshot.session_rate = audio.converts() ? facts.sessionRate : 0;
    snapshot.agg_on = audio.usesAggregate();
    snapshot.agg_missing = audio.missingDevices();
}

void describeBlackbox(const zv_bb& box, zv_pc_snap& snapshot) {
    const BlackboxFigures& figures = box.take->figures;
    snapshot.bb_used_mb = figures.usedMb;
    snapshot.bb_clearable_mb = figures.clearableMb;
    snapshot.bb_pending = saturatingCast<int>(figures.pendingTakes.load());
    snapshot.bb_away = box.folders.awayFlag;
}

} // namespace

ZV_ROUND_CODE void SnapshotBoard::publish(const zv_pc& engine, const LinkReport& link, Ticks now) {
    const zv_perf& perf = *engine.perf;
    zv_pc_snap snapshot;
    describeSession(perf, now, snapshot);
    describeLink(link, snapshot);
    if (snapshot.linked) describeDelays(perf, link, now, snapshot);
    describeStreams(perf, snapshot);
    describeSound(perf, snapshot);
    engine.talk->describe(snapshot);
    snapshot.rx_bytes = receivedBytes_;

    snapshot.weak_bits = weakLinkReasons(snapshot);
    snapshot.weak = weakLink_.update(snapshot.weak_bits, ticksToSeconds(now));
    if (std::exchange(wasAnchored_, snapshot.anchored) != snapshot.anchored || anchoredChangedAt_ == 0)
        anchoredChangedAt_ = now;
    snapshot.state_s = ticksToSeconds(now - anchoredChangedAt_);

    const std::lock_guard lock(mutex_);
    published_ = snapshot;
}

zv_pc_snap SnapshotBoard::latest() const {
    const std::lock_guard lock(mutex_);
    return published_;
}

} // namespace network

int zv_pc_snapshot(const zv_pc* engine, zv_pc_snap& snapshot) {
    if (!engine) return -1;
    snapshot = engine->board.latest();
    snapshot.bpm = engine->perf->mix.tempoMilliBpm / 1e3;
    network::describeCard(engine->audio, snapshot);
    network::describeBlackbox(engine->recorder->box(), snapshot);
    return 0;
}

} // namespace zv
