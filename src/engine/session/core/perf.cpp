#include "engine/session/core/perf.h"

#include "engine/session/core/status.h"
#include "engine/session/snapshot.h"
#include "engine/util/cycle_code.h"

#include <functional>
#include <new>

namespace zv {

bool zv_perf__r280_off = false;

zv_perf::zv_perf(core::SessionFormat sessionFormat, zv_log* engineLog)
    : format(std::move(sessionFormat)),
      log(engineLog),
      control([this](const zv_ctl_msg& message) { return zv_perf_ctl_send(*this, message) == 0; }, log) {
    take.sampleRate = format.rate;
    take.compensation = format.compensation;
    take.cardName = format.cardName;
    session.jitterFrames = format.jitterFrames;
    zv_nd_init(link.diagnostics);
    zv_tr_init(link.transport, std::bind_front(core::tr_wire, std::ref(*this)),
               std::bind_front(core::tr_drop, std::ref(*this)));
}

std::unique_ptr<zv_perf> zv_perf_init(const core::SessionFormat& format, zv_log* log) try {
    auto perf = std::make_unique<zv_perf>(format, log);
    const bool allocated = zv_fring_alloc(perf->take.ring, TakeRecord::kRingFrames) == 0 &&
                           zv_fring_alloc(perf->capture.monitorRing, TakeRecord::kRingFrames) == 0 &&
                           perf->minus.allocate() && zv_pmix_init(perf->mix, format.rate) == 0;
    return allocated ? std::move(perf) : nullptr;
} catch (const std::bad_alloc&) {
    return nullptr;
}

namespace {

/// The audio callback reads the options' pointers without a lock.
bool audioNotStarted(const zv_perf& perf) {
    return ZV_EXPECT(perf.take.ioCycles.load(std::memory_order_relaxed) == 0,
                     "the core's options are set before the audio runs");
}

} // namespace

int zv_perf_mem_on(zv_perf& perf) {
    if (!audioNotStarted(perf)) return -1;
    if (!perf.memory) perf.memory = zv_pmem_new(perf.format.rate, perf.log);
    if (perf.memory) return 0;
    zv_logf(perf.log, "ПАМЯТЬ минуса: не запустилась — путь минуса прежний");
    return -1;
}

int zv_perf_meters_on(zv_perf& perf, const std::string& sharedFile) {
    if (!audioNotStarted(perf)) return -1;
    if (!perf.meters.hub) perf.meters.hub = EngineMeterHub::create(perf.format.rate, sharedFile);
    if (!perf.meters.hub) return -1;
    perf.capture.meters = &perf.meters.hub->inputGroup();
    perf.mix.meters = &perf.meters.hub->outputGroup();
    return 0;
}

int zv_perf_minus_codec(zv_perf& perf, const zv_mcodec* codec) {
    if (!audioNotStarted(perf)) return -1;
    perf.reception.opus.reset();
    if (!codec) return 0;
    auto receiver = std::make_unique<zv_mop_rx>();
    if (zv_mop_rx_init(*receiver, codec) != 0) return -1;
    perf.reception.opus = std::move(receiver);
    return 0;
}

ZV_CYCLE_CODE void zv_perf_io(zv_perf& perf, const IoBlock& block) noexcept {
    if (!block.input.empty()) core::captureBlock(perf, block);
    if (!block.output.empty()) core::playBlock(perf, block);
    ++perf.take.ioCycles;
}

ZV_ROUND_CODE void zv_perf_poll(zv_perf& perf, Ticks now) {
    perf.link.now = now;
    zv_tr_flush(perf.link.transport, now);
    core::watchForSilence(perf);
    core::endSessionIfCardRestarted(perf);
    // Told to the CONTROL state before the meters look whether it has frames to send in this round.
    core::reportMutes(perf);
    // Before the take's frame, so that a meters' message goes in the same write.
    core::feedMeters(perf);
    if (perf.link.welcomed && perf.session.anchor.live) core::sendTake(perf);
    core::flushControl(perf);
    core::sendMetersAfterControl(perf);
    core::sendInventory(perf);
    core::sendResendAnswers(perf);
    core::reportStatusEachSecond(perf);
}

ZV_ROUND_CODE std::uint32_t zv_perf_flags(const zv_perf& perf) {
    std::uint32_t flags = perf.take.troubles;
    if (core::isMicrophoneClosed(perf)) flags |= snap_flag::muted;
    if (perf.inputWatch.silent) flags |= snap_flag::inputSilent;
    if (perf.capture.stereo) flags |= snap_flag::stereoInput;
    return flags;
}

} // namespace zv
