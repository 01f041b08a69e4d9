#include "ui/screens/session/meter_hub.h"

#include "runtime/numbers.h"
#include "session/model/session_model.h"
#include "ui/kit/meters/layer_batch.h"

#include <cmath>

namespace zv {
namespace {

constexpr double kLabelFloorDB = -60;
constexpr double kVoiceFloorDB = -60;
constexpr double kVoiceTopDB = -12;
/// Long enough for the voice's smoother to arrive in one step.
constexpr double kStaticStepSeconds = 10;

ZVMeterReading channelReading(const MeterLevel& level) {
    return ZVMeterReading(level.peakDB, level.rmsDB, level.holdDB, level.over);
}

ZVStereoReading stereoReading(const MeterPoint& point) {
    return point.valid ? ZVStereoReading(channelReading(point.left), channelReading(point.right))
                       : ZVStereoReading::silent;
}

ZVMeterReading mergedReading(const MeterPoint& point) {
    if (!point.valid) return ZVMeterReading::silent;
    const MeterLevel& loudest = point.loudest();
    return ZVMeterReading(std::max(point.left.peakDB, point.right.peakDB), loudest.rmsDB, loudest.holdDB, point.over());
}

std::optional<double> heldDB(const MeterPoint& point) {
    const double hold = point.loudest().holdDB;
    return point.valid && std::isfinite(hold) && hold > kLabelFloorDB ? std::optional(hold) : std::nullopt;
}

std::optional<int> wholeDB(const MeterPoint& point) {
    const std::optional<double> hold = heldDB(point);
    return hold ? std::optional(saturateRounded<int>(*hold)) : std::nullopt;
}

} // namespace

// The layout counts its threshold as good, the simple level as loud.
const ZVZoneLayout MeterHub::zoneLayout{
    SimpleThresholds::quietBelowDB,
    std::nextafter(SimpleThresholds::loudFromDB, -std::numeric_limits<double>::infinity())};

MeterHub::MeterHub(Clock& clock, ZVIdleGovernor* governor)
    : spectrum(
          true,
          [this](bool on) {
              if (const auto model = model_.lock()) model->setAnalyzer(on);
          },
          clock),
      clock_(clock),
      governor_(governor) {}

void MeterHub::start(SessionModel& model) {
    model_ = model.weak_from_this();
    if (governorToken_) return;
    if (!governor_) governor_ = &ZVIdleGovernor::shared();
    governorToken_ = governor_->observe([this](bool) { follow(); });
    follow();
}

void MeterHub::stop() {
    governorToken_.reset();
    follow();
}

void MeterHub::follow() {
    if (!governorToken_ || !governor_->visible()) return timer_.cancel();
    if (running()) return;
    timer_ = clock_.every(1 / rate, [this] { tick(); });
    untracked([this] { tick(); });
}

void MeterHub::tick() {
    const auto model = model_.lock();
    if (!model) return;
    ZVLayerBatch::run([&] { apply(model->meters(), clock_.uptime(), model->metersPre()); });
}

void MeterHub::apply(const std::optional<MeterFrame>& given, std::optional<double> now, bool pre) {
    static const MeterFrame empty;
    const MeterFrame& frame = given ? *given : empty;
    reduction.feed(frame.grDB);
    spectrum.feed(frame.spectrum, now);
    micPre.feed(stereoReading(frame.micPre), now);
    minus.feed(stereoReading(frame.minus), now);
    voice.feed(stereoReading(frame.voice), now);
    click.feed(stereoReading(frame.click), now);
    mic.feed(mergedReading(frame.micPre), now);
    micFader.feed(stereoReading(pre ? frame.micPre : frame.mic), now);
    cMusic.feed(stereoReading(frame.minus), now);
    cVoice.feed(stereoReading(frame.voice), now);
    cClick.feed(stereoReading(frame.click), now);
    cTalk.feed(stereoReading(frame.talk), now);
    simple.feed(ZVMeterReading(frame.simpleDB(), {}, {}, frame.micPre.over()), now);
    feedProducerVoice(frame.talk, now);
    updateLabels(frame, now);
}

ZVStereoSource& MeterHub::cue(const QString& channel) {
    if (channel == ParamKey::music) return cMusic;
    if (channel == ParamKey::voice) return cVoice;
    return channel == ParamKey::click ? cClick : cTalk;
}

void MeterHub::feedProducerVoice(const MeterPoint& talk, std::optional<double> now) {
    const double rmsDB = talk.valid ? talk.left.rmsDB : MeterLevel::floorDB;
    const double level = ZVVoiceLevel::normalized(rmsDB, kVoiceFloorDB, kVoiceTopDB);
    if (now) return producerVoice.push(level, *now);
    // The very first push only sets the smoother's clock.
    producerVoice.push(level, staticTime_ += kStaticStepSeconds);
    producerVoice.push(level, staticTime_ += kStaticStepSeconds);
}

void MeterHub::updateLabels(const MeterFrame& frame, std::optional<double> now) {
    Labels next{wholeDB(frame.micPre), frame.simple, wholeDB(frame.minus), wholeDB(frame.voice), wholeDB(frame.click)};
    if (const auto hold = heldDB(frame.micPre)) next.micPeak = std::round(*hold * 10) / 10;
    if (next == labels.peek() || (now && *now - lastLabelsAt_ < 1 / labelRate)) return;
    lastLabelsAt_ = now.value_or(lastLabelsAt_);
    labels = next;
}

} // namespace zv
