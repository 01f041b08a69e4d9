#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/meters/meter_source.h"

#include <optional>

namespace zv {

/// The LED meters' law at 16 segments, and a word for a level. An absent level is silence.
namespace ZVSettingsLevel {

inline constexpr int segments = 16;

enum class Word { silence, quiet, good, loud };

QString rawValue(Word word);
std::optional<Word> wordFromRawValue(const QString& raw);

/// The top of segment `index`, in decibels.
double threshold(int index);
bool lit(int index, std::optional<double> db);
ZVRGB color(int index);

Word word(std::optional<double> db);
ZVRGB wordColor(Word word);

} // namespace ZVSettingsLevel

/// A level that rises at once and falls like a meter, but changes only when a segment goes on or off.
class ZVShownLevel : public ZVLiveListener {
public:
    explicit ZVShownLevel(ZVMeterClock& clock = ZVMeterClock::shared());

    /// Observable; absent until the source is first fed.
    [[nodiscard]] std::optional<double> db() const { return db_.get(); }

    void liveChanged() override;

    ZVMeterSource source;

private:
    Observable<std::optional<double>> db_;
};

/// A bar of 16 segments that eases, beside a word that changes at once.
class ZVSettingsLevelBar : public View {
public:
    using Words = std::function<QString(ZVSettingsLevel::Word)>;

    ZVSettingsLevelBar(const Live<std::optional<double>>& db, LiveText label, const Words& words,
                       ZVMeterClock& clock = ZVMeterClock::shared(), QWidget* parent = nullptr);

    [[nodiscard]] Accessibility accessibility() override;

private:
    void paintSegments(QPainter& painter, const QRectF& strip) const;

    LiveText word_;
    ZVShownLevel shown_;
};

/// A thin LED meter for readings that arrive now and then; it eases between them by itself.
class ZVSettingsStereoMeter : public View {
public:
    /// Without a reading nothing is lit. `mono` shows only the left channel, in one lane.
    ZVSettingsStereoMeter(const Live<std::optional<ZVStereoReading>>& reading, int width,
                          const Live<bool>& mono = false, ZVMeterClock& clock = ZVMeterClock::shared(),
                          QWidget* parent = nullptr);

private:
    ZVStereoSource meter_;
    ZVMeterSource monoMeter_;
};

} // namespace zv
