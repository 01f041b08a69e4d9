#include "engine/session/audio/real_card.h"

#include "engine/device/microphone_access.h"
#include "engine/dsp/rate_converter.h"
#include "engine/session/audio/calibration.h"
#include "engine/util/saturate.h"

namespace zv::audio {
namespace {

constexpr double kDefaultMicrophoneWaitSeconds = 120;

class RealCard final : public Card {
public:
    explicit RealCard(const zv_pc_cfg& config) : config_(config), log_(config.log) {}

    bool open(const DeviceChoice& choice) {
        if (zv_audio_open(device_, choice.device, choice.outputs, choice.inputs, log_) != 0 || !settleRates())
            return false;
        if (choice.bufferFrames != 0) zv_audio_apply_buf(device_.device, choice.bufferFrames, log_);
        facts.bufferFrames = zv_audio_buf(device_.device);
        facts.key = choice.calibrationKey.empty() ? device_.uid : choice.calibrationKey;
        findCalibration();
        askForMicrophone();
        return facts.rate != 0;
    }

    bool start(IoCallback callback) override {
        if (zv_audio_start(device_, std::move(callback)) != 0) return false;
        facts.bufferFrames = device_.runningBufferFrames;
        return true;
    }

    void stop() override { zv_audio_stop(device_); }

    std::optional<bool> supportsRate(std::uint32_t rate) const override {
        const int answer = zv_audio_rate_ok(device_.device, rate);
        return answer < 0 ? std::nullopt : std::optional(answer == 1);
    }

    void logNewOverloads() override {
        const std::uint64_t overloads = device_.counters.overloads;
        const std::uint64_t longCycles = device_.counters.longCycles;
        if (overloads == loggedOverloads_ && longCycles == loggedLongCycles_) return;
        zv_logf(log_,
                "IO: перегрузок HAL %lu (+%lu), циклов дольше %d %% срока %lu (+%lu), худший цикл %.0f %% срока — "
                "треск; лечится буфером больше",
                overloads, overloads - loggedOverloads_, kLongCyclePercent, longCycles, longCycles - loggedLongCycles_,
                worstCyclePercent());
        loggedOverloads_ = overloads;
        loggedLongCycles_ = longCycles;
    }

    void logSummary() const override {
        const IoCounters& counters = device_.counters;
        zv_logf(log_,
                "IOProc циклов %lu, длинных циклов (> 8192 кадров) %lu; R679: перегрузок HAL %lu, "
                "циклов дольше %d %% срока %lu, худший цикл %.1f %% срока",
                counters.cycles.load(), counters.extraChunks.load(), counters.overloads.load(), kLongCyclePercent,
                counters.longCycles.load(), worstCyclePercent());
    }

private:
    [[nodiscard]] std::uint32_t currentRate() const {
        return saturatingRound<std::uint32_t>(zv_audio_sr(device_.device));
    }
    [[nodiscard]] double worstCyclePercent() const { return device_.counters.worstCyclePerMille / 10.0; }

    bool settleRates() {
        const auto projectRate = saturatingRound<std::uint32_t>(config_.set_rate);
        const bool converts =
            projectRate != 0 && supportsRate(projectRate) == false && zv_rsx_pair_ok(currentRate(), projectRate);
        if (projectRate != 0 && !converts && zv_audio_set_sr(device_.device, config_.set_rate) != 0) {
            zv_logf(log_, "частота %.0f не встала", config_.set_rate);
            return false;
        }
        facts.rate = currentRate();
        facts.sessionRate = converts ? projectRate : facts.rate;
        return true;
    }

    void findCalibration() {
        if (config_.have_C) {
            facts.compensation = config_.C;
        } else if (zv_calib_load(facts.key, facts.rate, facts.compensation) != 0) {
            zv_logf(log_, "ВНИМАНИЕ: калибровки C для %s@%u нет (%s) — беру C = 0; запустите calibrate",
                    facts.key.c_str(), facts.rate, zv_calib_path().c_str());
        }
    }

    void askForMicrophone() {
        bool onlyAnswered = false;
        const int status =
            zv_mic_request2(onlyAnswered, config_.mic_wait_s > 0 ? config_.mic_wait_s : kDefaultMicrophoneWaitSeconds);
        const char* statusName = zv_mic_status_name(status);
        if (onlyAnswered) {
            zv_logf(log_,
                    "«Микрофон»: решение из ответа запроса (%s) — статус TCC для этой сборки ещё «не решено» "
                    "(новый бинарник)",
                    statusName);
        }
        zv_logf(log_, "карта «%s» (%s): %u Гц, буфер %u, выход %d,%d, вход %d,%d, C = %d; «Микрофон»: %s",
                device_.name.c_str(), device_.uid.c_str(), facts.rate, facts.bufferFrames, device_.out_ch[0],
                device_.out_ch[1], device_.in_ch[0], device_.in_ch[1], facts.compensation, statusName);

        facts.microphoneGranted = status == kMicGranted;
        if (facts.microphoneGranted) return;
        zv_logf(log_, "!!! НЕТ ДОСТУПА К МИКРОФОНУ (%s) — вход карты будет НУЛЯМИ, дубль не запишется. %s", statusName,
                status == kMicUndecided
                    ? "система не ответила на запрос: запуск по ssh или вне сеанса пользователя — запустите "
                      "из сеанса рабочего стола"
                    : "звуковой сервер отказал в доступе (EACCES/EPERM) — разрешите программе микрофон в "
                      "настройках конфиденциальности рабочего стола или дайте пользователю доступ к PipeWire, "
                      "затем запустите снова");
    }

    const zv_pc_cfg& config_;
    zv_log* log_;
    zv_audio device_;
    std::uint64_t loggedOverloads_ = 0;
    std::uint64_t loggedLongCycles_ = 0;
};

} // namespace

std::unique_ptr<Card> openRealCard(const zv_pc_cfg& config, const DeviceChoice& choice) {
    auto card = std::make_unique<RealCard>(config);
    return card->open(choice) ? std::move(card) : nullptr;
}

} // namespace zv::audio
