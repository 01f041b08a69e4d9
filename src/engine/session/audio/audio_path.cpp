#include "engine/session/audio/audio_path.h"

#include "engine/session/audio/simulated_card.h"
#include "engine/session/core/perf.h"
#include "engine/session/engine.h"
#include "engine/util/clock.h"
#include "engine/util/saturate.h"

#include <array>
#include <utility>

namespace zv::audio {
namespace {

constexpr std::uint32_t kConverterRoomFrames = 4096;
constexpr int kDeviceLookMs = 100;
constexpr int kTriesOfAReturnedDevice = 10;

const char* aggregateFailureText(int result) {
    if (result == kAggOutputMissing) return "нет выхода";
    return result == kAggInputMissing ? "нет входа" : "ошибка";
}

} // namespace

AudioPath::AudioPath(const zv_pc_cfg& config)
    : config_(config),
      log_(config.log),
      deviceWasThere_(!config.sim && config.in_device.empty() && zv_audio_find(config.device).has_value()) {}

AudioPath::~AudioPath() {
    card_.reset();
    zv_agg_close(aggregate_);
}

int AudioPath::open() {
    DeviceChoice& choice = choice_;
    choice = {config_.device, config_.out_ch, config_.in_ch, config_.buf_frames};
    if (!config_.in_device.empty() && !joinInputDevice(choice)) return start_code::audioDevice;
    card_ = config_.sim ? openSimulatedCard(config_, choice.bufferFrames) : openRealCard(config_, choice);
    if (!card_ && deviceWasUnplugged()) card_ = openWhenBack(choice);
    if (!card_) return start_code::audioDevice;
    if (!card_->facts.microphoneGranted && !mayGoOnWithoutMicrophone()) return start_code::noMicrophone;
    if (card_->facts.sessionRate != card_->facts.rate && !makeConverter()) return start_code::audioDevice;
    return start_code::ok;
}

bool AudioPath::deviceWasUnplugged() const {
    return deviceWasThere_ && !zv_audio_find(config_.device);
}

std::unique_ptr<Card> AudioPath::openWhenBack(const DeviceChoice& choice) const {
    const char* device = config_.device.c_str();
    zv_logf(log_, "устройство «%s» пропало, пока ядро вставало — жду, пока оно вернётся", device);
    for (int triesSinceBack = 0;; zv_sleep_ms(kDeviceLookMs)) {
        if (config_.give_up && config_.give_up->load()) {
            zv_logf(log_, "устройство «%s»: ждать больше не нужно — выход (код 2)", device);
            return nullptr;
        }
        if (!zv_audio_find(config_.device)) {
            triesSinceBack = 0;
            continue;
        }
        if (std::unique_ptr<Card> card = openRealCard(config_, choice)) {
            zv_logf(log_, "устройство «%s» вернулось — ядро встаёт дальше", device);
            return card;
        }
        // A device that has just come back may not show all its channels yet.
        if (++triesSinceBack == kTriesOfAReturnedDevice) return nullptr;
    }
}

bool AudioPath::joinInputDevice(DeviceChoice& choice) {
    const std::string& output = config_.device;
    const std::string& input = config_.in_device;
    if (config_.sim && !config_.agg_hal) {
        zv_logf(log_, "имитация карты: --in-device «%s» без имитации HAL — агрегат не строю", input.c_str());
        return true;
    }
    const zv_agg_hal hal = config_.agg_hal ? *config_.agg_hal : zv_agg_hal_ca();
    const int same = output.empty() ? -1 : zv_agg_same(hal, output, input);
    if (same < 0) {
        zv_logf(log_, "вход «%s» / выход «%s»: устройства нет", input.c_str(), output.empty() ? "-" : output.c_str());
        if (!config_.sim) zv_audio_list();
        return false;
    }
    if (same == 1) {
        zv_logf(log_, "вход и выход — одно устройство «%s»: без агрегата", output.c_str());
        return true;
    }
    if (const int result = zv_agg_open(aggregate_, hal, output, input, choice.outputs, choice.inputs, log_);
        result != kAggOk) {
        zv_logf(log_, "агрегат не построен (%s) — выход (код 2)", aggregateFailureText(result));
        return false;
    }

    choice = {aggregate_.uid, aggregate_.out_ch, aggregate_.in_ch, choice.bufferFrames,
              zv_agg_pair_key(aggregate_.outputUid, aggregate_.inputUid)};
    if (zv_agg_same_clock(hal, output, input) == 1) {
        zv_logf(log_, "агрегат: у входа и выхода общие часы (clockDomain) — буфер как просили, без порога R679");
    } else {
        raiseBufferForDriftCorrection(choice);
    }
    return true;
}

void AudioPath::raiseBufferForDriftCorrection(DeviceChoice& choice) const {
    const std::uint32_t requested = std::exchange(choice.bufferFrames, zv_agg_buf_pick(choice.bufferFrames));
    if (requested == choice.bufferFrames) return;
    if (requested == 0) {
        zv_logf(
            log_,
            "буфер агрегата: «как у устройства» → %u кадров (R679: у агрегата своего нет — остаток чужой программы)",
            choice.bufferFrames);
    } else {
        zv_logf(log_,
                "буфер агрегата: просили %u — мало для двух устройств (коррекция дрейфа HAL трещит), ставлю %u (R679)",
                requested, choice.bufferFrames);
    }
}

bool AudioPath::mayGoOnWithoutMicrophone() const {
    if (config_.allow_silent_input) {
        zv_logf(log_, "--allow-silent-input: продолжаю с нулевым входом; продюсер получит флаг «нет микрофона»");
    } else {
        zv_logf(log_, "выход (код 5); стенд без микрофона — ключ --allow-silent-input");
    }
    return config_.allow_silent_input;
}

bool AudioPath::makeConverter() {
    const CardFacts& facts = card_->facts;
    converter_ = zv_rsx_new(facts.rate, facts.sessionRate, kConverterRoomFrames, config_.sim, zv_ticks_per_sec());
    if (!converter_) {
        zv_logf(log_, "пересчёт частоты %u → %u не создан (память)", facts.rate, facts.sessionRate);
        return false;
    }
    const zv_rsx_statistics filters = zv_rsx_stats(*converter_);
    zv_logf(log_,
            "частота: проект %u Гц, карта %u Гц её не умеет — ПЕРЕСЧЁТ в Doveda (вход и выход; фаза нулевая, "
            "метки точные: дубль на месте; ожидание фильтра: вход %u, выход %u кадров); C %d → %d кадров проекта",
            facts.sessionRate, facts.rate, filters.captureHalfLength, filters.playbackHalfLength, facts.compensation,
            sessionFormat().compensation);
    return true;
}

core::SessionFormat AudioPath::sessionFormat() const {
    const CardFacts& facts = card_->facts;
    return {
        .rate = facts.sessionRate,
        .jitterFrames = saturatingRound<std::uint32_t>(config_.jitter_ms * facts.sessionRate / 1000),
        .compensation = converts() ? zv_rsx_C(facts.compensation, facts.rate, facts.sessionRate) : facts.compensation,
        .bufferFrames =
            saturatingRound<std::uint32_t>(static_cast<double>(facts.bufferFrames) * facts.sessionRate / facts.rate),
        .cardName = facts.key};
}

std::uint32_t AudioPath::conversionCaps() const {
    if (!converts()) return 0;
    return ZV_CAP_RATE_CONV | static_cast<std::uint32_t>(zv_rsx_code(card_->facts.rate)) << kCardRateCodeShift;
}

bool AudioPath::start(zv_perf& perf) {
    if (startCard(perf)) return true;
    if (!deviceWasUnplugged()) return false;
    // It went between its opening and its start. Back at the rate that the core was made for, it starts after all.
    std::unique_ptr<Card> back = openWhenBack(choice_);
    if (!back) return false;
    if (back->facts.rate != card_->facts.rate) {
        zv_logf(log_, "устройство «%s» вернулось на %u Гц, а не на %u — выход (код 2)", config_.device.c_str(),
                back->facts.rate, card_->facts.rate);
        return false;
    }
    card_ = std::move(back);
    return startCard(perf);
}

bool AudioPath::startCard(zv_perf& perf) {
    const IoCallback session = [&perf](const IoBlock& block) { zv_perf_io(perf, block); };
    const std::span<float> loop = card_->loopOutput();
    if (!converter_) {
        perf.playback.loopOutput = loop;
        return card_->start(session);
    }
    if (!loop.empty()) perf.playback.loopOutput = zv_rsx_dry_sess(*converter_);
    return card_->start([this, session, loop](const IoBlock& block) { zv_rsx_io(*converter_, session, block, loop); });
}

void AudioPath::stop() {
    card_->stop();
}

void AudioPath::checkDevices() {
    static constexpr std::array kTexts = {"оба устройства снова на месте", "пропало устройство ВЫХОДА",
                                          "пропало устройство ВХОДА", "пропали ОБА устройства"};
    if (!usesAggregate()) return;
    const int missing = zv_agg_missing(aggregate_);
    if (missingDevices_.exchange(missing) != missing) zv_logf(log_, "агрегат: %s", kTexts.at(missing));
}

} // namespace zv::audio
