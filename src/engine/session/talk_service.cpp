#include "engine/session/talk_service.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"
#include "engine/util/thread.h"

#include <algorithm>
#include <functional>

namespace zv {
namespace {

constexpr double kStepMs = 2;

double talkSeconds(std::uint64_t samples) {
    return static_cast<double>(samples) / kTalkRate;
}

} // namespace

TalkService::TalkService(const zv_pc_cfg& config, zv_perf& perf) : log_(config.log), testing_(config.talk_test) {
    const bool usesTestPair = testing_ && !config.talk_pull && !config.talk_push;
    const TalkPull pull = usesTestPair ? testPair_.pull() : config.talk_pull;
    const TalkPush push = usesTestPair ? testPair_.push() : config.talk_push;
    const TalkCore core{perf.format.rate,         perf.control.realtime(), perf.mix,
                        perf.capture.monitorRing, perf.take.captureStart,  perf.take.captureNext,
                        perf.capture.stereo,      perf.format.bufferFrames};
    hasCallbacks_ = pull || push;
    path_ = zv_talk_new(core, pull, push, log_);

    if (path_) {
        // An engine without a session gets its callbacks later, so it needs the device all the same.
        if (!config.talk_device.empty() && (push || config.connect.empty())) openDevice(config, perf);
        if (config.talk_gain_db != 0) {
            zv_talk_set_gain_db(*path_, static_cast<float>(config.talk_gain_db));
            zv_logf(log_, "talkback: усиление %+.1f dB (Talkback Gain; только путь talkback)", zv_talk_gain_db(*path_));
        }
        thread_ = startThread("zv-talk", ThreadPriority::normal, std::bind_front(&TalkService::run, this));
    }
    const char* source = usesTestPair ? "тестовый тон" : "внешний источник";
    const char* sink = usesTestPair ? "тестовый приёмник" : "внешний приёмник";
    zv_logf(log_,
            "разговор (T3, без WebRTC): %s; голос продюсера — %s, голос исполнителя — %s; частота карты %u ↔ 48000",
            path_ ? "talk-поток идёт" : "НЕ ЗАПУЩЕН", pull ? source : "нет", push ? sink : "никуда", perf.format.rate);
}

void TalkService::openDevice(const zv_pc_cfg& config, zv_perf& perf) {
    const int channel = std::max(config.talk_ch, 1);
    device_ = zv_tkdev_new(config.talk_device, channel, config.talk_hal ? *config.talk_hal : zv_tkdev_ca(), log_,
                           ticksToSeconds(zv_now()));
    if (!device_) {
        zv_logf(log_,
                "talkback: --talk-device «%s», вход %d — не принят (канал < 1 / нет памяти): talkback из входа карты",
                config.talk_device.c_str(), channel);
        return;
    }
    zv_talk_set_dev(*path_, device_.get());
    perf.take.setTrouble(trouble::kTalkbackDevice, true);
}

void TalkService::run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        zv_talk_step(*path_);
        if (hasCallbacks_ || device_) {
            zv_sleep_ms(kStepMs);
            continue;
        }
        // With nobody to talk to and no device to meter, a step has nothing to read, send or take: the thread sleeps
        // until callbacks come, rather than waking to find none.
        std::unique_lock lock(idleMutex_);
        callbacksCame_.wait(lock, stop, [this] { return hasCallbacks_.load(); });
    }
}

void TalkService::setCallbacks(TalkPull pull, TalkPush push) {
    if (!path_ || testing_) return;
    const bool any = pull || push;
    zv_talk_set_hooks(*path_, std::move(pull), std::move(push));
    {
        const std::lock_guard lock(idleMutex_);
        hasCallbacks_ = any;
    }
    callbacksCame_.notify_one();
}

ZV_ROUND_CODE void TalkService::describe(zv_pc_snap& snapshot) const {
    if (!path_) return;
    const zv_talk_statistics statistics = zv_talk_stats(*path_);
    snapshot.talk_tx = statistics.samplesPushed;
    snapshot.talk_rx = statistics.samplesPulled;
    snapshot.talk_x = statistics.inputGain;
    snapshot.talk_gain_db = zv_talk_gain_db(*path_);
    snapshot.test_peak = testPair_.pushedPeakMillionths() / 1e6;
    if (!device_) return;
    snapshot.tkdev_on = true;
    snapshot.tkdev_lost = zv_tkdev_lost(*device_);
    snapshot.talk_dev_stats = {statistics.devicePeak, statistics.deviceRms};
}

void TalkService::stop() {
    stopThread(thread_);
}

void TalkService::logSummary() const {
    if (!path_) return;
    const zv_talk_statistics talk = zv_talk_stats(*path_);
    zv_logf(log_,
            "ИТОГ разговора: отдано %.1f с, взято голоса продюсера %.1f с (пусто %lu раз), пропуск входа %lu кадров, "
            "talk-кольцу не хватило %lu кадров",
            talkSeconds(talk.samplesPushed), talkSeconds(talk.samplesPulled), talk.emptyPulls, talk.inputFramesDropped,
            talk.mixUnderruns);
    if (!device_) return;
    const zv_tkdev_statistics device = zv_tkdev_stats(*device_);
    zv_logf(log_,
            "ИТОГ talkback с устройства UID=%s: взято %.1f с (%.0f Гц), не влезло %lu кадров, пропадало %lu раз, "
            "возвращалось %lu",
            device.uid.c_str(), device.rate > 0 ? static_cast<double>(device.samplesFed) / device.rate : 0, device.rate,
            device.overflows, device.timesLost, device.timesBack);
}

} // namespace zv
