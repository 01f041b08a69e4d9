#include "ui/kit/meters/segment_meter.h"

#include "ui/kit/design/control_laws.h"
#include "ui/kit/design/meter_zones.h"

namespace zv {
namespace {

constexpr double kShortestSegment = 0.5;
constexpr double kSegmentRadius = 1;

} // namespace

QRectF SegmentStyle::segmentRect(const QRectF& lane, int index) const {
    const bool upright = axis == Qt::Vertical;
    const double space = gap.value_or(upright ? 1 : 2);
    const double available = (upright ? lane.height() : lane.width()) - space * (count() - 1);
    const double length = std::max(available / count(), kShortestSegment);
    const double offset = (length + space) * index;
    if (upright) return {lane.left(), lane.bottom() - offset - length, lane.width(), length};
    return {lane.left() + offset, lane.top(), length, lane.height()};
}

SegmentLanes::SegmentLanes(int lanes, QWidget* parent) : ZVLayerHostView(parent), shown_(lanes) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SegmentLanes::setSilent(bool silent) {
    if (std::exchange(silent_, silent) != silent) liveChanged();
}

void SegmentLanes::setSegmentStyle(const SegmentStyle& style) {
    style_ = style;
    if (laneCount() > 1) {
        const int thickness = 2 * ZVStereoSegments::lane + style.laneGap;
        const bool upright = style.axis == Qt::Vertical;
        setMinimumSize(upright ? thickness : 0, upright ? 0 : thickness);
        setMaximumSize(upright ? thickness : QWIDGETSIZE_MAX, upright ? QWIDGETSIZE_MAX : thickness);
    }
    for (SegmentColors& lane : shown_) lane.assign(style_.count(), std::nullopt);
    liveChanged();
    update();
}

void SegmentLanes::liveChanged() {
    QRegion change;
    for (int lane = 0; lane < laneCount(); ++lane) {
        SegmentColors colors = ZVSegmentMeter::colors(readingOf(lane), style_.count(), silent_);
        for (int index = 0; index < style_.count(); ++index) {
            if (colors[index] != shown_[lane][index]) change += segmentRect(lane, index).toAlignedRect();
        }
        shown_[lane] = std::move(colors);
    }
    if (!change.isEmpty()) damage(change);
}

void SegmentLanes::paint(QPainter& painter) {
    for (int lane = 0; lane < laneCount(); ++lane) {
        for (int index = 0; index < style_.count(); ++index) {
            const QRectF segment = segmentRect(lane, index);
            if (!needsPaint(segment)) continue;
            fillShape(painter, {segment, kSegmentRadius}, shown_[lane][index].value_or(ZVVantrell::meterOff));
        }
    }
}

QRectF SegmentLanes::segmentRect(int lane, int index) const {
    if (laneCount() == 1) return style_.segmentRect(bounds(), index);
    const double across = lane * (ZVStereoSegments::lane + style_.laneGap);
    const QRectF strip = style_.axis == Qt::Vertical ? QRectF(across, 0, ZVStereoSegments::lane, height())
                                                     : QRectF(0, across, width(), ZVStereoSegments::lane);
    return style_.segmentRect(strip, index);
}

ZVSegmentMeter::ZVSegmentMeter(ZVMeterSource* source, const SegmentStyle& style, QWidget* parent)
    : SegmentLanes(1, parent) {
    setSegmentStyle(style);
    setSource(source);
}

SegmentColors ZVSegmentMeter::colors(const ZVMeterReading& reading, int segments, bool silent) {
    const int count = std::max(segments, 1);
    SegmentColors result(count);
    if (silent) return result;

    const ZVMeterReading clean = reading.sanitized();
    const int lit = ZVSegments::litCount(count, clean.peakDB);
    const int held = ZVSegments::litCount(count, std::max(clean.peakDB, clean.holdDB));
    for (int index = 0; index < count; ++index) {
        if (index >= lit && index != held - 1) continue;
        result[index] = ZVSegments::color(ZVSegments::top(index, count), ZVMeterZones::classic);
    }
    return result;
}

ZVMeterReading ZVSegmentMeter::readingOf(int) const {
    return source_ ? source_->reading() : ZVMeterReading::silent;
}

ZVStereoSegmentMeter::ZVStereoSegmentMeter(ZVStereoSource* source, const SegmentStyle& style, QWidget* parent)
    : SegmentLanes(2, parent) {
    setSegmentStyle(style);
    setSource(source);
}

ZVMeterReading ZVStereoSegmentMeter::readingOf(int lane) const {
    if (!source_) return ZVMeterReading::silent;
    return lane == 0 ? source_->reading().left : source_->reading().right;
}

} // namespace zv
