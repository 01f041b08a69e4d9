#include "ui/kit/meters/zone_meter.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"

namespace zv {
namespace {

constexpr double kBlockRadius = 3;
constexpr double kRunnerRadius = 2;
constexpr int kNamesHeight = 14;
constexpr std::array kLitColors{ZVZoneColors::quiet, ZVColor::ok, ZVColor::red};

} // namespace

ZVZoneLayerView::ZVZoneLayerView(ZVMeterSource* source, const ZVZoneLayout& zones, QWidget* parent)
    : ZVLayerHostView(parent), zones_(zones) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(qCeil(ZVZoneLayout::height));
    setSource(source);
}

void ZVZoneLayerView::liveChanged() {
    if (!source_) return;
    const ZVZoneLayout::Geometry before = zones_.geometry(width(), levelDB_);
    levelDB_ = source_->reading().sanitized().rmsDB;
    const ZVZoneLayout::Geometry after = zones_.geometry(width(), levelDB_);
    zone_.set(after.lit);

    if (after.lit != before.lit) {
        damage(rect());
    } else if (after.runner != before.runner) {
        damage(QRegion(before.runner.toAlignedRect()) + after.runner.toAlignedRect());
    }
}

void ZVZoneLayerView::paint(QPainter& painter) {
    const auto [blocks, lit, runner] = zones_.geometry(width(), levelDB_);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const bool isLit = index == static_cast<std::size_t>(lit);
        fillShape(painter, {blocks[index], kBlockRadius}, isLit ? kLitColors[index] : ZVColor::zoneOff);
    }
    fillShape(painter, {runner, kRunnerRadius}, ZVColor::text);
}

ZVZoneMeter::ZVZoneMeter(ZVMeterSource* source, LiveText title, Names zoneNames, const ZVZoneLayout& zones,
                         QWidget* parent)
    : View(parent), names_(std::move(zoneNames)), bar_(new ZVZoneLayerView(source, zones)) {
    auto* current = new Label([this] { return currentName(); }, ZVFont::body, [this] { return tint(bar_->zone()); });
    auto* legend = new Canvas({}, [this](QPainter& painter, const QRectF& box) { paintNames(painter, box); });
    legend->follow(names_.quiet, names_.good, names_.loud);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLayout(column({.spacing = 8}, {row({.spacing = 8}, {new Label(title), stretch(), current->fixed()}), bar_,
                                      sized(-1, kNamesHeight, legend)}));
    followName(std::move(title));
}

Accessibility ZVZoneMeter::accessibility() {
    return {.role = QAccessible::ProgressBar, .value = currentName(), .hidesChildren = true};
}

QString ZVZoneMeter::currentName() const {
    if (bar_->zone() == ZVZone::quiet) return names_.quiet();
    return bar_->zone() == ZVZone::good ? names_.good() : names_.loud();
}

void ZVZoneMeter::paintNames(QPainter& painter, const QRectF& box) const {
    // The outer names may be wider than their blocks, so they only share those blocks' outer edges.
    const QRectF good = ZVZoneLayout::zones(box.width(), box.height())[static_cast<std::size_t>(ZVZone::good)];
    paintText(painter, box, names_.quiet(), ZVFont::caption, ZVColor::textDim, Qt::AlignLeft);
    paintText(painter, good, names_.good(), ZVFont::caption, ZVColor::textDim, Qt::AlignHCenter);
    paintText(painter, box, names_.loud(), ZVFont::caption, ZVColor::textDim, Qt::AlignRight);
}

} // namespace zv
