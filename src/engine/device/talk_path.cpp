#include "engine/device/talk_path.h"

#include "engine/device/talk_converter.h"
#include "engine/device/talk_fade.h"
#include "engine/device/talk_sender.h"
#include "engine/util/cycle_code.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

namespace zv {

struct zv_talk {
    zv_talk(const TalkCore& sessionCore, zv_src outgoing, zv_src incoming)
        : core(sessionCore), sender(sessionCore, std::move(outgoing)), pullConverter(std::move(incoming)) {}

    const TalkCore core;
    std::atomic<bool> keyHeld{false};
    std::atomic<float> gainDb{0};

    std::mutex stepMutex; ///< Guards what follows, down to the statistics.
    TalkSender sender;
    TalkPull pull;
    zv_src pullConverter;
    zv_tkfade fade;
    std::uint64_t samplesPulled = 0;
    std::uint64_t emptyPulls = 0;

    /// A copy under a lock of its own: a step may wait for a device, and the network thread must not wait for that.
    mutable std::mutex statisticsMutex;
    zv_talk_statistics statistics;
};

namespace {

constexpr float kLargestGainDb = 20;
constexpr int kMostPullsPerStep = 16;

/// 20 ms, or more where the card takes more than that in one cycle and would drain the queue every time.
std::uint32_t wantedQueueSamples(const TalkCore& core) noexcept {
    return std::max(core.sampleRate / 50, core.bufferFrames + core.sampleRate / 100);
}

void receive(zv_talk& talk) {
    const std::uint32_t wanted = wantedQueueSamples(talk.core);
    for (int pulls = 0; pulls < kMostPullsPerStep && zv_pmix_talk_fill(talk.core.mix) < wanted; ++pulls) {
        std::array<float, kTalkBlockSamples> block{};
        if (!zv_tkfade_run(talk.fade, talk.pull(block), block)) ++talk.emptyPulls;
        talk.samplesPulled += block.size();
        zv_pmix_talk_write(talk.core.mix, zv_src_run(talk.pullConverter, block));
    }
}

void publishStatistics(zv_talk& talk) {
    const std::lock_guard lock(talk.statisticsMutex);
    talk.sender.report(talk.statistics);
    talk.statistics.samplesPulled = talk.samplesPulled;
    talk.statistics.emptyPulls = talk.emptyPulls;
}

} // namespace

zv_talk_ptr zv_talk_new(const TalkCore& core, TalkPull pull, TalkPush push, zv_log* log) {
    std::optional<zv_src> outgoing = zv_src_new(core.sampleRate, kTalkRate);
    std::optional<zv_src> incoming = zv_src_new(kTalkRate, core.sampleRate);
    if (!outgoing || !incoming) {
        zv_logf(log, "разговор: пересчёт частоты %u ↔ 48000 не создан", core.sampleRate);
        return nullptr;
    }
    zv_talk_ptr talk(new zv_talk(core, std::move(*outgoing), std::move(*incoming)));
    zv_talk_set_hooks(*talk, std::move(pull), std::move(push));
    publishStatistics(*talk);
    return talk;
}

void zv_talk_free(zv_talk* talk) noexcept {
    delete talk;
}

void zv_talk_set_hooks(zv_talk& talk, TalkPull pull, TalkPush push) {
    const std::lock_guard lock(talk.stepMutex);
    talk.pull = std::move(pull);
    talk.sender.setPush(std::move(push));
}

void zv_talk_set_dev(zv_talk& talk, zv_tkdev* device) {
    const std::lock_guard lock(talk.stepMutex);
    talk.sender.setDevice(device);
}

void zv_talk_step(zv_talk& talk) {
    const std::lock_guard lock(talk.stepMutex);
    talk.sender.step(talk.keyHeld, talk.gainDb);
    if (talk.pull) receive(talk);
    publishStatistics(talk);
}

void zv_talk_hold(zv_talk& talk, bool pressed) noexcept {
    talk.keyHeld = pressed;
}

void zv_talk_set_gain_db(zv_talk& talk, float decibels) noexcept {
    talk.gainDb = std::isnan(decibels) ? 0 : std::clamp(decibels, -kLargestGainDb, kLargestGainDb);
}

ZV_ROUND_CODE float zv_talk_gain_db(const zv_talk& talk) noexcept {
    return talk.gainDb;
}

ZV_ROUND_CODE zv_talk_statistics zv_talk_stats(const zv_talk& talk) {
    const std::lock_guard lock(talk.statisticsMutex);
    zv_talk_statistics statistics = talk.statistics;
    statistics.mixUnderruns = talk.core.mix.talkUnderruns;
    return statistics;
}

} // namespace zv
