#include "engine/session/core/meter_feed.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"

namespace zv::core {
namespace {

void feedSpectrum(zv_perf& perf, EngineMeterHub& hub) {
    MeterFeed& feed = perf.meters;
    const bool producerWants = perf.control.producerWantsSpectrum(perf.link.now);
    const bool wanted = producerWants || feed.performerWantsSpectrum;
    if (wanted != zv_pmix_spec_is_on(perf.mix)) zv_pmix_spec(perf.mix, wanted);
    feed.messages.subscribeToSpectrum(producerWants);

    if (!zv_pmix_spec_is_on(perf.mix)) {
        hub.setSpectrum({}, perf.link.now);
        return;
    }
    SpectrumFrame bands{};
    const std::uint64_t number = zv_pmix_spec_get(perf.mix, bands);
    if (number == 0 || number == feed.lastSpectrumNumber) return;
    feed.lastSpectrumNumber = number;
    hub.setSpectrum(bands, perf.link.now);
}

void sendToProducer(ProducerLink& link, MeterMessages& messages, const MeterReadings& readings) {
    for (const auto next : {&MeterMessages::meters, &MeterMessages::spectrum}) {
        if (!link.isClear(kClassResend)) return;
        if (const auto message = (messages.*next)(readings, link.now)) link.sendControl(kClassResend, *message);
    }
}

} // namespace

ZV_ROUND_CODE void feedMeters(zv_perf& perf) {
    if (!perf.meters.hub) return;
    EngineMeterHub& hub = *perf.meters.hub;
    zv_mhub_gr(hub, zv_pmix_gr_db(perf.mix));
    feedSpectrum(perf, hub);
    hub.setMuted(isMicrophoneClosed(perf));
    hub.tick(perf.link.now);
    if (perf.link.producerHas(ZV_CAP_METERS)) sendToProducer(perf.link, perf.meters.messages, hub.readings());
}

} // namespace zv::core
