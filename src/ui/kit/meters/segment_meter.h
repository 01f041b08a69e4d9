#pragma once

// LED meters: equal segments over -48...0 dB that light from one end with the peak, and one more for the
// held peak. A meter whose source is gone reads as silent.

#include "ui/kit/meters/live_meter_view.h"
#include "ui/kit/meters/meter_source.h"

#include <optional>
#include <vector>

namespace zv {

namespace ZVStereoSegments {
inline constexpr int lane = 3; ///< One lane, across the axis.
inline constexpr int laneGap = 1;
inline constexpr int thickness = 2 * lane + laneGap;
} // namespace ZVStereoSegments

/// How an LED meter is cut up. A vertical one fills upwards, a horizontal one to the right.
struct SegmentStyle {
    Qt::Orientation axis = Qt::Vertical;
    int segments = 24;                       ///< In each lane; at least 1.
    std::optional<double> gap = {};          ///< Between segments; by default 1 upright and 2 lying.
    int laneGap = ZVStereoSegments::laneGap; ///< Between the lanes of a stereo meter.

    [[nodiscard]] int count() const { return std::max(segments, 1); }

    /// Where segment `index` lies in a lane that fills `lane`.
    [[nodiscard]] QRectF segmentRect(const QRectF& lane, int index) const;

    bool operator==(const SegmentStyle&) const = default;
};

/// The colour of each segment, from the quiet end; nothing for one that is off.
using SegmentColors = std::vector<std::optional<ZVRGB>>;

/// What the mono and the stereo meter share.
class SegmentLanes : public ZVLayerHostView {
public:
    /// Turns every segment off, as for a muted or absent channel.
    void setSilent(bool silent);
    void setSegmentStyle(const SegmentStyle& style);

    /// What each lane shows.
    [[nodiscard]] const std::vector<SegmentColors>& litColors() const { return shown_; }

    void liveChanged() override;

protected:
    SegmentLanes(int lanes, QWidget* parent);

    [[nodiscard]] virtual ZVMeterReading readingOf(int lane) const = 0;
    void paint(QPainter& painter) override;

private:
    [[nodiscard]] int laneCount() const { return static_cast<int>(shown_.size()); }
    [[nodiscard]] QRectF segmentRect(int lane, int index) const;

    SegmentStyle style_;
    bool silent_ = false;
    std::vector<SegmentColors> shown_;
};

/// One lane that fills the space it is given.
class ZVSegmentMeter : public SegmentLanes {
public:
    explicit ZVSegmentMeter(ZVMeterSource* source, const SegmentStyle& style = {}, QWidget* parent = nullptr);

    /// A segment's colour depends on its place alone, never on the level.
    static SegmentColors colors(const ZVMeterReading& reading, int segments, bool silent);

    void setSource(ZVMeterSource* source) { followSource(*this, source_, source); }

private:
    [[nodiscard]] ZVMeterReading readingOf(int lane) const override;

    QPointer<ZVMeterSource> source_;
};

/// Two thin lanes, the left channel above or to the left. It is as long as it is given.
class ZVStereoSegmentMeter : public SegmentLanes {
public:
    explicit ZVStereoSegmentMeter(ZVStereoSource* source, const SegmentStyle& style = {}, QWidget* parent = nullptr);

    void setSource(ZVStereoSource* source) { followSource(*this, source_, source); }

private:
    [[nodiscard]] ZVMeterReading readingOf(int lane) const override;

    QPointer<ZVStereoSource> source_;
};

} // namespace zv
