#pragma once

#include "runtime/clock.h"
#include "session/model/vocabulary/meter_frame.h"
#include "ui/kit/meters/idle_governor.h"
#include "ui/kit/meters/meter_source.h"
#include "ui/kit/meters/mix_reduction.h"
#include "ui/kit/meters/spectrum_source.h"
#include "ui/kit/meters/voice_level.h"
#include "ui/kit/meters/zone_layout.h"

#include <limits>
#include <memory>
#include <optional>

namespace zv {

class SessionModel;

/// Polls a session for its meter readings while somebody can see them, and feeds the sources that the
/// window's meters draw from. Of all that, only `labels` is observed. Main thread only.
class MeterHub {
public:
    /// The figures that are shown as text: held levels in dB, absent at -60 dB and below.
    struct Labels {
        std::optional<int> mic = {};
        SimpleLevel micZone = SimpleLevel::none;
        std::optional<int> minus = {};
        std::optional<int> voice = {};
        std::optional<int> click = {};
        std::optional<double> micPeak = {};

        bool operator==(const Labels&) const = default;
    };

    static constexpr double rate = 30;     ///< Polls a second.
    static constexpr double labelRate = 4; ///< Changes of `labels` a second, at most.
    static const ZVZoneLayout zoneLayout;

    /// Without a governor, the application's.
    explicit MeterHub(Clock& clock = systemClock(), ZVIdleGovernor* governor = nullptr);

    void start(SessionModel& model);
    void stop();
    [[nodiscard]] bool running() const { return timer_.isActive(); }

    /// Without a time every source takes its value at once. `pre` meters the microphone before its gain.
    void apply(const std::optional<MeterFrame>& frame, std::optional<double> now, bool pre);
    [[nodiscard]] ZVStereoSource& cue(const QString& channel);

    ZVStereoSource micPre;
    ZVStereoSource minus;
    ZVStereoSource voice;
    ZVStereoSource click;
    ZVMeterSource simple;
    ZVMeterSource mic; ///< Both channels as one.
    ZVStereoSource micFader;
    ZVStereoSource cMusic;
    ZVStereoSource cVoice;
    ZVStereoSource cClick;
    ZVStereoSource cTalk;
    ZVMixReduction reduction;
    ZVSpectrumSource spectrum;
    ZVVoiceLevel producerVoice;
    Observable<Labels> labels;

private:
    void follow();
    void tick();
    void feedProducerVoice(const MeterPoint& talk, std::optional<double> now);
    void updateLabels(const MeterFrame& frame, std::optional<double> now);

    Clock& clock_;
    ZVIdleGovernor* governor_;
    ZVIdleToken governorToken_; ///< Held between `start` and `stop`.
    std::weak_ptr<SessionModel> model_;
    Timer timer_;
    double lastLabelsAt_ = -std::numeric_limits<double>::infinity();
    double staticTime_ = 0;
};

} // namespace zv
