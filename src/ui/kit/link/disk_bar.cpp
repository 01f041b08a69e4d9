#include "ui/kit/link/disk_bar.h"

#include "base/status/disk_copy.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"

#include <QLinearGradient>

#include <algorithm>

namespace zv {
namespace {

constexpr int kBarHeight = 8;

void paintBar(QPainter& painter, const QRectF& track, double fraction, const ZVRGB& color) {
    fillShape(painter, {track, kCapsule}, ZVVantrell::field);
    if (fraction <= 0) return;
    const QRectF filled(0, 0, std::max<double>(track.width() * fraction, kBarHeight), track.height());
    QLinearGradient shade(filled.topLeft(), filled.topRight());
    shade.setStops({{0, color.opacity(0.75).color()}, {1, color.color()}});
    painter.fillPath(Shape{filled, kCapsule}.path(), shade);
}

} // namespace

ZVDiskBar::ZVDiskBar(const Live<ZVDiskReport>& report, const Live<ZVDiskSpace>& space, ZVLinkRole role,
                     const Live<ZVLang>& lang, const Live<std::optional<int>>& sampleRate, QWidget* parent)
    : View(parent) {
    const LiveText title = [=] { return ZVDiskCopy::title(report(), role, lang()); };
    const LiveText hours = [=] { return ZVDiskCopy::hours(space(), sampleRate(), lang()); };
    const LiveText used = [=] { return ZVDiskCopy::used(space(), lang()); };

    auto* bar = new Canvas({}, [=](QPainter& painter, const QRectF& bounds) {
        paintBar(painter, bounds, space().fraction(), color(diskLevelOf(space(), sampleRate())));
    });
    bar->follow(space, sampleRate);
    QLayout* heading =
        row({.spacing = 12}, {grow(new WrappingText(title, ZVFont::body, ZVVantrell::text)),
                              aligned((new Label(hours, Font{12.5}, ZVVantrell::textDim))->fixed(), Qt::AlignTop)});
    setLayout(column({.spacing = 8},
                     {heading, sized(-1, kBarHeight, bar), new Label(used, ZVFont::small, ZVVantrell::textDim)}));
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName([=] { return title() + ". " + used() + ". " + hours(); });
}

ZVRGB ZVDiskBar::color(ZVDiskLevel level) {
    if (level == ZVDiskLevel::full) return ZVPalette::red;
    return level == ZVDiskLevel::low ? ZVVantrell::amber : ZVVantrell::copper;
}

} // namespace zv
