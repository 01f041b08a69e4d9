#include "ui/kit/settings/settings_level.h"

#include "runtime/raw_values.h"
#include "ui/kit/design/control_laws.h"
#include "ui/kit/meters/segment_meter.h"
#include "ui/kit/settings/settings_layout.h"

#include <array>

namespace zv {
namespace {

constexpr double kSilenceBelow = -40;
constexpr double kQuietBelow = -30;
constexpr double kLoudAbove = -6;
constexpr std::array kWordNames{"silence", "quiet", "good", "loud"};

constexpr QSize kStripSize(220, 8);
constexpr SegmentStyle kStrip{.axis = Qt::Horizontal, .segments = ZVSettingsLevel::segments};
constexpr SegmentStyle kLanes{.axis = Qt::Horizontal, .segments = 30};

} // namespace

QString ZVSettingsLevel::rawValue(Word word) {
    return kWordNames[static_cast<std::size_t>(word)];
}

std::optional<ZVSettingsLevel::Word> ZVSettingsLevel::wordFromRawValue(const QString& raw) {
    return caseNamed(raw, {Word::silence, Word::quiet, Word::good, Word::loud});
}

double ZVSettingsLevel::threshold(int index) {
    return ZVSegments::top(index, segments);
}

bool ZVSettingsLevel::lit(int index, std::optional<double> db) {
    return db && ZVSegments::lit(index, segments, *db);
}

ZVRGB ZVSettingsLevel::color(int index) {
    if (threshold(index) > ZVMeterZones::classic.yellowTo) return ZVVantrell::meterRed;
    return threshold(index) > ZVMeterZones::classic.greenTo ? ZVVantrell::amber : ZVVantrell::meterGreen;
}

ZVSettingsLevel::Word ZVSettingsLevel::word(std::optional<double> db) {
    if (!db || !(*db >= kSilenceBelow)) return Word::silence;
    if (*db < kQuietBelow) return Word::quiet;
    return *db > kLoudAbove ? Word::loud : Word::good;
}

ZVRGB ZVSettingsLevel::wordColor(Word word) {
    if (word == Word::good) return ZVVantrell::ok;
    return word == Word::loud ? ZVVantrell::amber : ZVVantrell::textDim;
}

ZVShownLevel::ZVShownLevel(ZVMeterClock& clock) : source(ZVMeterReading::silent, clock) {
    source.subscribe(*this);
}

void ZVShownLevel::liveChanged() {
    const auto litCount = [](double db) { return ZVSegments::litCount(ZVSettingsLevel::segments, db); };
    const double peak = source.reading().peakDB;
    if (!db_.peek() || litCount(*db_.peek()) != litCount(peak)) db_.set(peak);
}

ZVSettingsLevelBar::ZVSettingsLevelBar(const Live<std::optional<double>>& db, LiveText label, const Words& words,
                                       ZVMeterClock& clock, QWidget* parent)
    : View(parent), word_([db, words] { return words(ZVSettingsLevel::word(db())); }), shown_(clock) {
    observeValue(this, db, [this, &clock](std::optional<double> level) {
        shown_.source.feed(level ? ZVMeterReading(*level) : ZVMeterReading::silent, clock.uptime());
    });

    auto* strip = new Canvas(kStripSize, [this](QPainter& painter, const QRectF& box) { paintSegments(painter, box); });
    strip->follow([this] { return shown_.db(); });
    auto* word =
        new Label(word_, ZVFont::small, [db] { return ZVSettingsLevel::wordColor(ZVSettingsLevel::word(db())); });
    setLayout(row({.spacing = 10}, {strip, word->fixed(), stretch()}));
    followName(std::move(label));
}

Accessibility ZVSettingsLevelBar::accessibility() {
    return {.role = QAccessible::ProgressBar, .value = word_(), .hidesChildren = true};
}

void ZVSettingsLevelBar::paintSegments(QPainter& painter, const QRectF& strip) const {
    for (int index = 0; index < ZVSettingsLevel::segments; ++index) {
        const bool lit = ZVSettingsLevel::lit(index, shown_.db());
        fillShape(painter, {kStrip.segmentRect(strip, index), 1},
                  lit ? ZVSettingsLevel::color(index) : ZVSettingsColor::levelOff);
    }
}

ZVSettingsStereoMeter::ZVSettingsStereoMeter(const Live<std::optional<ZVStereoReading>>& reading, int width,
                                             const Live<bool>& mono, ZVMeterClock& clock, QWidget* parent)
    : View(parent), meter_(ZVStereoReading::silent, clock), monoMeter_(ZVMeterReading::silent, clock) {
    auto* bothLanes = shownWhen([mono] { return !mono(); }, new ZVStereoSegmentMeter(&meter_, kLanes));
    auto* oneLane = shownWhen(mono, sized(-1, ZVStereoSegments::lane, new ZVSegmentMeter(&monoMeter_, kLanes)));
    setLayout(layers({bothLanes, oneLane}));
    setFixedSize(width, ZVStereoSegments::thickness);
    setAccessibility({.hidden = true});

    observeValue(this, reading, [=, this, &clock](const std::optional<ZVStereoReading>& now) {
        // A picture shows the reading itself, not a moment of its fall.
        const auto time = environment().zvStaticRendering ? std::nullopt : std::optional(clock.uptime());
        meter_.feed(now.value_or(ZVStereoReading::silent), time);
        monoMeter_.feed(now.value_or(ZVStereoReading::silent).left, time);
        bothLanes->setSilent(!now);
        oneLane->setSilent(!now);
    });
}

} // namespace zv
