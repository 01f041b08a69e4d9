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

/// The longest that a network round waits before it looks again.
constexpr double kRoundSeconds = 0.002;

/// While the take flows over the stream, the meters' message waits for the round that sends the take's next frame, at
/// most a card cycle and a round past its time, and enters the empty sink just before that frame: the two leave in one
/// write, where alone it took a send of its own some 24 times a second. Beside a datagram path the take goes apart.
bool waitsForTheTake(const zv_perf& perf) {
    const bool takeFlowsOnTheStream = perf.link.welcomed && perf.session.anchor.live && !perf.link.transport.sink_b;
    if (!takeFlowsOnTheStream || takeWaits(perf)) return false;
    const double patienceSeconds = perf.format.seconds(perf.format.bufferFrames) + kRoundSeconds;
    return !perf.meters.messages.metersWaited(perf.link.now, patienceSeconds);
}

void sendToProducer(zv_perf& perf, const MeterReadings& readings) {
    ProducerLink& link = perf.link;
    MeterMessages& messages = perf.meters.messages;
    if (!link.isClear(kClassResend)) return;
    if (!waitsForTheTake(perf)) {
        if (const auto message = messages.meters(readings, link.now)) link.sendControl(kClassResend, *message);
    }
    if (!link.isClear(kClassResend)) return;
    if (const auto message = messages.spectrum(readings, link.now)) link.sendControl(kClassResend, *message);
}

} // namespace

ZV_ROUND_CODE void feedMeters(zv_perf& perf) {
    if (!perf.meters.hub) return;
    EngineMeterHub& hub = *perf.meters.hub;
    zv_mhub_gr(hub, zv_pmix_gr_db(perf.mix));
    feedSpectrum(perf, hub);
    hub.setMuted(isMicrophoneClosed(perf));
    hub.tick(perf.link.now);
    if (perf.link.producerHas(ZV_CAP_METERS) && !perf.control.hasOutput()) sendToProducer(perf, hub.readings());
}

ZV_ROUND_CODE void sendMetersAfterControl(zv_perf& perf) {
    if (perf.meters.hub && perf.link.producerHas(ZV_CAP_METERS)) sendToProducer(perf, perf.meters.hub->readings());
}

} // namespace zv::core
