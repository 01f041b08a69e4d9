#include "ui/kit/settings/settings_gain_slider.h"

#include "ui/kit/controls/fader_cap.h"
#include "ui/kit/design/draggable.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_level.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr int kWidth = ZVSettingsGainSlider::trackWidth;
constexpr int kTrackHeight = 26;
constexpr QRectF kGroove(0, 12, kWidth, 1.6);
constexpr QSizeF kZeroTick(1, 7);
constexpr double kCapCenterY = 13.25;
/// Half the cap and its shadow lie beyond either end.
constexpr int kCapOverhang = 26;

constexpr QSize kValueBoxSize(58, 22);
constexpr Plate kValueBox{5, ZVRGB(0x120E0C), ZVSettingsColor::cardLine};

class GainTrack : public Draggable {
public:
    explicit GainTrack(const ZVSettingsGainSlider::Options& options) : Draggable(nullptr), options_(options) {
        setFixedSize(kWidth, kTrackHeight);
        setFocusPolicy(Qt::StrongFocus);
        setOverflow(kCapOverhang);
        followName(options.label);
        follow(options.db.get);
    }

    Accessibility accessibility() override {
        const auto set = [this](double db) {
            if (isEnabled()) setWithinRange(db);
        };
        return {.role = QAccessible::Slider,
                .value = options_.valueText(),
                .range = {{options_.lowest, options_.highest, ZVSettingsGainSlider::step, options_.db.get(), set}}};
    }

private:
    void paint(QPainter& painter) override {
        const double capX = xOf(options_.db.get());
        fillShape(painter, {kGroove, 1}, ZVVantrell::hTrack);
        fillShape(painter, {QRectF(kGroove.topLeft(), QSizeF(capX, kGroove.height())), 1}, ZVVantrell::copper);
        fillShape(painter, {centeredRect({xOf(0), kTrackHeight / 2.0}, kZeroTick)}, ZVVantrell::scaleTick);

        painter.translate(capX, kCapCenterY);
        painter.rotate(90);
        const ZVFaderCap cap{dragging_ ? ZVFaderCap::State::drag : ZVFaderCap::State::normal};
        cap.paint(painter, centeredRect({}, ZVFaderCap::channelSize));
    }

    void dragChanged(const Drag& drag) override {
        dragging_ = true;
        const double db = std::lerp(options_.lowest, options_.highest, drag.position.x() / kWidth);
        setWithinRange(std::round(db * 10) / 10);
    }

    void dragEnded(const Drag& drag) override {
        dragging_ = false;
        redraw();
        if (completesDoubleClick(drag, drag.translation.manhattanLength())) write(options_.db, 0);
    }

    bool arrowPressed(Qt::Key key) override {
        const int direction = horizontalStep(key);
        if (direction != 0) setWithinRange(options_.db.get() + direction * ZVSettingsGainSlider::step);
        return direction != 0;
    }

    void setWithinRange(double db) { write(options_.db, std::clamp(db, options_.lowest, options_.highest)); }

    [[nodiscard]] double xOf(double db) const {
        return (db - options_.lowest) / (options_.highest - options_.lowest) * kWidth;
    }

    ZVSettingsGainSlider::Options options_;
    bool dragging_ = false;
};

QWidget* valueBox(const LiveText& text) {
    auto* value =
        (new Label(text, ZVFont::small.numbers(), ZVVantrell::text))->aligned(Qt::AlignHCenter)->shrinkTo(0.85);
    auto* plate = new Panel(kValueBox, row({.padding = pad(2, 0)}, {value}));
    plate->setFixedSize(kValueBoxSize);
    plate->setAccessibility({.hidden = true});
    return plate;
}

} // namespace

ZVSettingsGainSlider::ZVSettingsGainSlider(const Options& options, QWidget* parent)
    : View(parent), track_(new GainTrack(options)) {
    QWidget* meter = options.showMeter ? new ZVSettingsStereoMeter(options.reading, kWidth) : nullptr;
    setLayout(column({.spacing = 4}, {row({.spacing = 10}, {track_, valueBox(options.valueText)}), meter}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dimWhenDisabled(this);
}

} // namespace zv
