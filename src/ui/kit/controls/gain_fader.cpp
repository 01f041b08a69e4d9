#include "ui/kit/controls/gain_fader.h"

#include "ui/kit/design/control_laws.h"
#include "ui/kit/meters/segment_meter.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr double kTrackWidth = 1.6;
constexpr double kTrackCenter = 12;
constexpr double kTrackOverhang = 6;
constexpr double kHorizontalCapY = 13.25;
constexpr int kLaneX = 47;
constexpr int kPreferredLength = 160;
/// Half a cap lies outside a horizontal fader at either end; a vertical one spills only shadow.
constexpr int kHorizontalOverflow = 24;
constexpr int kVerticalOverflow = 6;
constexpr int kBubbleReach = 64;

/// Those of `levels`, taken in order, that lie at least `gap` points from every one kept before.
std::vector<double> thinned(const std::vector<double>& levels, double travel, double gap) {
    std::vector<double> kept;
    for (const double level : levels) {
        const auto isClear = [&](double other) {
            return gap <= travel * std::abs(ZVFaderLaw::position(other) - ZVFaderLaw::position(level));
        };
        if (std::ranges::all_of(kept, isClear)) kept.push_back(level);
    }
    std::ranges::sort(kept, std::greater());
    return kept;
}

} // namespace

ZVGainFader::ZVGainFader(LiveText label, Binding<double> db, Options options, QWidget* parent)
    : Draggable(parent),
      db_(std::move(db)),
      options_(std::move(options)),
      bubble_(this, Decoration::Layer::floating, kBubbleReach, [this](QPainter& painter) { paintBubble(painter); }) {
    const QSizePolicy lying(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizePolicy(isVertical() ? lying.transposed() : lying);
    setOverflow(isVertical() ? kVerticalOverflow : kHorizontalOverflow);
    if (isVertical() && options_.meter) addMeterLane();
    followName(std::move(label));
    follow(db_.get);
    observe(this, [this] {
        static_cast<void>(valueText());
        bubble_.update();
    });
}

void ZVGainFader::addMeterLane() {
    auto* lane = new ZVStereoSegmentMeter(options_.meter, {}, this);
    lane->setAttribute(Qt::WA_TransparentForMouseEvents);
    lane->setDisabledOpacity(kDisabledOpacity);
    observe(lane, [lane, silent = options_.silent] { lane->setSilent(silent()); });
    lane_ = lane;
}

std::vector<double> ZVGainFader::visibleLabels(double travel) {
    // The order decides which labels survive on a short travel.
    return thinned({0, -90, -24, -40, -12, 6, -6}, travel, labelGap);
}

std::vector<double> ZVGainFader::visibleTicks(double travel) {
    std::vector<double> levels;
    levels.reserve(std::size(ZVFaderLaw::points));
    for (const ZVFaderLaw::Point& point : ZVFaderLaw::points) levels.push_back(point.db);
    std::ranges::copy(visibleLabels(travel), std::back_inserter(levels));
    return thinned(levels, travel, tickGap);
}

QString ZVGainFader::scaleLabel(double db) {
    if (db <= ZVFaderLaw::infDB) return QStringLiteral("−∞");
    QString whole = QString::number(static_cast<int>(std::abs(db)));
    if (db == 0) return whole;
    return (db > 0 ? QStringLiteral("+") : QStringLiteral("−")) + whole;
}

QSize ZVGainFader::sizeHint() const {
    return isVertical() ? QSize(verticalWidth, kPreferredLength) : QSize(kPreferredLength, horizontalHeight);
}

QSize ZVGainFader::minimumSizeHint() const {
    return isVertical() ? QSize(verticalWidth, 2 * verticalInset) : QSize(2 * verticalInset, horizontalHeight);
}

Accessibility ZVGainFader::accessibility() {
    const auto setPosition = [this](double position) { write(db_, ZVFaderLaw::db(position)); };
    return {.role = QAccessible::Slider,
            .value = valueText(),
            .range = Accessibility::Range{.value = ZVFaderLaw::position(db_.get()), .set = setPosition},
            .hidesChildren = true};
}

double ZVGainFader::travel() const {
    return std::max(isVertical() ? height() - 2 * verticalInset : width(), 1);
}

QPointF ZVGainFader::capCenter(double db) const {
    const double position = ZVFaderLaw::position(db);
    if (isVertical()) return {kTrackCenter, verticalInset + travel() * (1 - position)};
    return {travel() * position, kHorizontalCapY};
}

ZVFaderCap ZVGainFader::cap() const {
    if (looksDragged()) return {ZVFaderCap::State::drag};
    return {underMouse() && isEnabled() ? ZVFaderCap::State::hover : ZVFaderCap::State::normal};
}

QString ZVGainFader::valueText() const {
    return ZVDBText::withUnit(db_.get(), options_.unit(), environment().locale);
}

bool ZVGainFader::event(QEvent* event) {
    if (event->type() == QEvent::Resize) layOut();
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) redraw();
    return Draggable::event(event);
}

void ZVGainFader::environmentChanged() {
    Draggable::environmentChanged();
    updateBubble();
    if (isVisible()) layOut();
}

void ZVGainFader::layOut() {
    if (!isVertical()) return;
    if (lane_) lane_->setGeometry(kLaneX, verticalInset, ZVStereoSegments::thickness, static_cast<int>(travel()));
    if (const auto probe = environment().zvFaderScaleProbe) probe->report(travel(), visibleLabels(travel()));
}

void ZVGainFader::updateBubble() {
    bubble_.setVisible(looksDragged() && !environment().zvShowNumbers);
    bubble_.update();
}

void ZVGainFader::paint(QPainter& painter) {
    if (isVertical()) {
        paintVertical(painter);
    } else {
        paintHorizontal(painter);
    }
}

void ZVGainFader::paintScale(QPainter& painter) const {
    for (const double level : visibleTicks(travel())) {
        fillShape(painter, {QRectF(3, std::floor(capCenter(level).y()), 4, 1)}, ZVVantrell::scaleTick);
    }
    if (!environment().zvShowNumbers) return;
    for (const double level : visibleLabels(travel())) {
        paintText(painter, QRectF(22, capCenter(level).y() - 7, 22, 14), scaleLabel(level), ZVFont::tick.numbers(),
                  ZVVantrell::scaleText, Qt::AlignRight);
    }
}

void ZVGainFader::paintVertical(QPainter& painter) const {
    if (options_.showsScale) paintScale(painter);
    const QRectF track(kTrackCenter - kTrackWidth / 2, verticalInset - kTrackOverhang, kTrackWidth,
                       travel() + 2 * kTrackOverhang);
    fillShape(painter, {track, kCapsule}, ZVVantrell::faderTrack.opacity(0.7));
    cap().paint(painter, centeredRect(capCenter(db_.get()), ZVFaderCap::channelSize));
}

void ZVGainFader::paintHorizontal(QPainter& painter) const {
    const QPointF center = capCenter(db_.get());
    fillShape(painter, {{0, kTrackCenter, travel(), kTrackWidth}, kCapsule}, ZVVantrell::hTrack);
    fillShape(painter, {{0, kTrackCenter, center.x(), kTrackWidth}, kCapsule}, ZVVantrell::copper);
    painter.translate(center);
    painter.rotate(90);
    cap().paint(painter, centeredRect({}, ZVFaderCap::channelSize));
}

void ZVGainFader::paintBubble(QPainter& painter) const {
    const QPointF center = capCenter(db_.get());
    ZVValueBubble{valueText()}.paint(painter, {center.x(), isVertical() ? center.y() - 31 : -9});
}

void ZVGainFader::dragChanged(const Drag& drag) {
    if (!startPos_) {
        if (drag.modifiers.testFlag(Qt::AltModifier)) {
            optionHit_ = true;
            return write(db_, 0);
        }
        if (optionHit_) return;
        startPos_ = ZVFaderLaw::position(db_.get());
        if (!reportEditing(options_.onEditing, true) || !startPos_) return;
    }
    updateBubble();
    const double moved = isVertical() ? -drag.translation.y() : drag.translation.x();
    write(db_, ZVFaderLaw::db(clampUnit(*startPos_ + moved / travel())));
}

void ZVGainFader::dragEnded(const Drag& drag) {
    if (std::exchange(optionHit_, false)) return;
    startPos_.reset();
    updateBubble();
    if (!reportEditing(options_.onEditing, false)) return;
    if (completesDoubleClick(drag, drag.translation.manhattanLength())) write(db_, 0);
}

bool ZVGainFader::arrowPressed(Qt::Key key) {
    write(db_, ZVFaderLaw::stepped(db_.get(), verticalStep(key) + horizontalStep(key)));
    return true;
}

} // namespace zv
