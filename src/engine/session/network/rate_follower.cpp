#include "engine/session/network/rate_follower.h"

#include "engine/dsp/rate_converter.h"
#include "engine/session/network/retry.h"
#include "engine/util/cycle_code.h"

#include <utility>

namespace zv::network {

std::optional<double> RateFollower::onRateRefused(std::uint32_t wantedRate) {
    if (wantedRate == 0 || wantedRate == card_.facts.sessionRate) return kRetrySeconds;
    const std::optional<bool> supported = card_.supportsRate(wantedRate);
    if (std::exchange(loggedRate_, wantedRate) != wantedRate) logVerdict(wantedRate, supported);

    if (supported == true || zv_rsx_pair_ok(card_.facts.rate, wantedRate)) {
        switchingTo_ = wantedRate;
        refused_ = 0;
        return std::nullopt;
    }
    const bool producerWasTold = std::exchange(refused_, wantedRate) != 0;
    return producerWasTold ? kSlowRetrySeconds : kRetrySeconds;
}

ZV_SESSION_ROUND_CODE void RateFollower::onSessionOpened() {
    if (std::exchange(refused_, 0) != 0) zv_logf(log_, "частота: проект и карта совпали — сессия есть");
}

void RateFollower::logVerdict(std::uint32_t wantedRate, std::optional<bool> supported) const {
    const std::uint32_t cardRate = card_.facts.rate;
    const char* inability = supported.has_value() ? "НЕ умеет" : "умеет ли — не узнать";
    if (supported == true) {
        zv_logf(log_,
                "частота: проект %u Гц, карта %u Гц и %u умеет — переподключаюсь на %u Гц (карту ставит оболочка; "
                "прежнюю частоту вернёт при выходе)",
                wantedRate, cardRate, wantedRate, wantedRate);
    } else if (zv_rsx_pair_ok(cardRate, wantedRate)) {
        zv_logf(log_,
                "частота: проект %u Гц, карта %u Гц и %u %s — переподключаюсь с пересчётом частоты в Doveda "
                "(карта остаётся на %u Гц)",
                wantedRate, cardRate, wantedRate, inability, cardRate);
    } else {
        zv_logf(log_,
                "частота: проект %u Гц, карта %u Гц и %u %s — пересчёт этой пары не умею (R636: 44,1/48/88,2/96); "
                "не долблю: ещё одна попытка с пометкой продюсеру, дальше раз в %d с",
                wantedRate, cardRate, wantedRate, inability, static_cast<int>(kSlowRetrySeconds));
    }
}

} // namespace zv::network
