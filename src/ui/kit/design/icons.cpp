#include "ui/kit/design/icons.h"

#include <algorithm>

namespace zv {
namespace {

using Role = ZVIconArt::FillRole;

constexpr std::array<std::string_view, 17> kNames{"brand", "mic",    "micOff",  "speaker", "headphones", "takes",
                                                  "text",  "screen", "sliders", "camera",  "cameraOff",  "exit",
                                                  "mini",  "expand", "voice",   "stop",    "close"};

QPainterPath joined(std::initializer_list<QPainterPath> parts) {
    QPainterPath whole;
    for (const QPainterPath& part : parts) whole.addPath(part);
    return whole;
}

QPainterPath rounded(double x, double y, double width, double height, double radius) {
    return Shape{{x, y, width, height}, radius}.path();
}

QPainterPath segment(double fromX, double fromY, double toX, double toY) {
    return polyline({{fromX, fromY}, {toX, toY}});
}

ZVIconArt::Fill bar(double x, double y, double width, double height, Role role, double radius = 1) {
    return {{{x, y, width, height}, radius}, role};
}

QPainterPath micStrokes() {
    return joined({rounded(7.5, 2, 7, 12, 3.5), arcPath({11, 11}, 7, 180, 0), segment(11, 18, 11, 20.5)});
}

QPainterPath speakerStrokes() {
    return joined(
        {polyline({{2, 6}, {5, 6}, {9, 3}, {9, 13}, {5, 10}, {2, 10}, {2, 6}}), arcPath({11.5, 8}, 2.5, -90, 90)});
}

QPainterPath headphonesStrokes() {
    return joined({segment(3, 11, 3, 10), arcPath({9, 10}, 6, 180, 360), segment(15, 10, 15, 11),
                   rounded(2, 11, 3.5, 5, 1.2), rounded(12.5, 11, 3.5, 5, 1.2)});
}

QPainterPath cameraStrokes() {
    return joined({rounded(2, 5, 11, 10, 2), polyline({{13, 9}, {18, 6}, {18, 14}, {13, 11}})});
}

QPainterPath exitStrokes() {
    return joined(
        {polyline({{6, 3}, {3, 3}, {3, 13}, {6, 13}}), polyline({{10, 5}, {13, 8}, {10, 11}}), segment(13, 8, 6, 8)});
}

QPainterPath expandStrokes() {
    return joined({polyline({{9.5, 2.5}, {13.5, 2.5}, {13.5, 6.5}}), segment(13.5, 2.5, 9, 7),
                   polyline({{6.5, 13.5}, {2.5, 13.5}, {2.5, 9.5}}), segment(2.5, 13.5, 7, 9)});
}

ZVRGB colorOf(Role role, const ZVRGB& ink, const ZVRGB& knockout) {
    switch (role) {
    case Role::copper: return ZVColor::copper;
    case Role::dim: return ZVPalette::barDim;
    case Role::knockout: return knockout;
    case Role::ink: break;
    }
    return ink;
}

} // namespace

std::vector<ZVIcon> allIcons() {
    std::vector<ZVIcon> icons;
    icons.reserve(kNames.size());
    for (std::size_t index = 0; index < kNames.size(); ++index) icons.push_back(static_cast<ZVIcon>(index));
    return icons;
}

std::string_view rawValue(ZVIcon icon) {
    return kNames.at(static_cast<std::size_t>(icon));
}

std::optional<ZVIcon> iconNamed(std::string_view rawValue) {
    const auto* found = std::ranges::find(kNames, rawValue);
    if (found == kNames.end()) return std::nullopt;
    return static_cast<ZVIcon>(found - kNames.begin());
}

ZVIconArt artOf(ZVIcon icon) {
    using enum ZVIconArt::FillRole;
    switch (icon) {
    case ZVIcon::brand:
        return {.viewBox = {18, 16},
                .fills = {bar(0, 6, 2, 4, copper), bar(4, 3, 2, 10, copper), bar(8, 0, 2, 16, copper),
                          bar(12, 4, 2, 8, copper), bar(16, 6, 2, 4, copper)}};
    case ZVIcon::mic: return {{22, 22}, 1.6, micStrokes()};
    case ZVIcon::micOff: return {{22, 22}, 1.6, joined({micStrokes(), segment(3, 3, 19, 19)})};
    case ZVIcon::speaker: return {{16, 16}, 1.4, speakerStrokes()};
    case ZVIcon::headphones: return {{18, 18}, 1.5, headphonesStrokes()};
    case ZVIcon::takes:
        return {{18, 18},
                1.5,
                joined({rounded(3, 2.5, 12, 13, 2), segment(6, 6.5, 12, 6.5), segment(6, 9.5, 12, 9.5),
                        segment(6, 12.5, 9, 12.5)})};
    case ZVIcon::text:
        return {{20, 20}, 1.5, joined({segment(4, 5, 16, 5), segment(4, 9, 16, 9), segment(4, 13, 12, 13)})};
    case ZVIcon::screen:
        return {
            {20, 20}, 1.5, joined({rounded(2.5, 3.5, 15, 10, 1.5), segment(7, 17, 13, 17), segment(10, 13.5, 10, 17)})};
    case ZVIcon::sliders:
        return {{20, 20},
                1.5,
                joined({segment(5, 3, 5, 17), segment(10, 3, 10, 17), segment(15, 3, 15, 17)}),
                {bar(3, 11, 4, 2.5, knockout), bar(8, 6, 4, 2.5, knockout), bar(13, 9, 4, 2.5, knockout)}};
    case ZVIcon::camera: return {{20, 20}, 1.5, cameraStrokes()};
    case ZVIcon::cameraOff: return {{20, 20}, 1.5, joined({cameraStrokes(), segment(3, 3, 17, 17)})};
    case ZVIcon::exit: return {{16, 16}, 1.4, exitStrokes()};
    case ZVIcon::mini: return {{18, 18}, 1.5, rounded(2, 3, 14, 12, 2), {bar(2, 11, 14, 4, copper, 1.5)}};
    case ZVIcon::expand: return {{16, 16}, 1.4, expandStrokes()};
    case ZVIcon::voice:
        return {.viewBox = {16, 12},
                .fills = {bar(0, 8, 2.5, 4, copper), bar(4.5, 5, 2.5, 7, copper), bar(9, 2, 2.5, 10, copper),
                          bar(13.5, 0, 2.5, 12, dim)}};
    case ZVIcon::stop: return {.viewBox = {10, 10}, .fills = {bar(1, 1, 8, 8, ink, 1.5)}};
    case ZVIcon::close: break;
    }
    return {{12, 12}, 1.5, joined({segment(2.5, 2.5, 9.5, 9.5), segment(9.5, 2.5, 2.5, 9.5)})};
}

void paintIcon(QPainter& painter, QPointF center, ZVIcon icon, const ZVRGB& ink, const ZVRGB& knockout) {
    paintIcon(painter, centeredRect(center, artOf(icon).viewBox), icon, ink, knockout);
}

void paintIcon(QPainter& painter, const QRectF& rect, ZVIcon icon, const ZVRGB& ink, const ZVRGB& knockout) {
    const ZVIconArt art = artOf(icon);
    painter.save();
    painter.setTransform(fitTransform(art.viewBox, rect), true);
    for (const auto& [shape, role] : art.fills) fillShape(painter, shape, colorOf(role, ink, knockout));
    strokeLine(painter, art.strokes, ink, art.lineWidth);
    painter.restore();
}

ZVIconView::ZVIconView(Live<ZVIcon> icon, std::optional<QSize> size, Live<ZVRGB> ink, const ZVRGB& knockout,
                       QWidget* parent)
    : Canvas(
          {0, 0},
          [icon, ink, knockout](QPainter& painter, const QRectF& bounds) {
              paintIcon(painter, bounds, icon(), ink(), knockout);
          },
          parent) {
    observe(this, [this, icon, size] { setFixedSize(size.value_or(artOf(icon()).viewBox)); });
    follow(icon, ink);
}

} // namespace zv
