#include "ui/kit/design/brand.h"

#include "runtime/raw_values.h"
#include "ui/kit/design/brand_art.h"

#include <QLinearGradient>

#include <cmath>

namespace zv {
namespace {

constexpr double kBoxHeight = 99.2;
constexpr QSizeF kMarkBox(128.99, kBoxHeight);

QBrush markGradient() {
    QLinearGradient gradient(4, 4, 124.93, 95.38);
    gradient.setStops({{0, ZVRGB(0xFDECD8)},
                       {0.25, ZVRGB(0xF8CFAA)},
                       {0.5, ZVRGB(0xE8A576)},
                       {0.75, ZVRGB(0xD98B5D)},
                       {1, ZVRGB(0xD78756)}});
    return gradient;
}

/// Fills `ops` in their own coordinates.
void fillArt(QPainter& painter, std::span<const double> ops, const QBrush& brush) {
    painter.fillPath(VantrellGlyph{ops, kMarkBox}.path({{}, kMarkBox}), brush);
}

QSize sizeAt(int height, QSizeF box) {
    return {static_cast<int>(std::ceil(height * box.width() / box.height())), height};
}

} // namespace

std::string_view rawValue(VantrellProduct product) {
    return product == VantrellProduct::studio ? "studio" : "artist";
}

std::optional<VantrellProduct> productNamed(std::string_view name) {
    return caseNamed(name, {VantrellProduct::studio, VantrellProduct::artist});
}

QSizeF viewBox(VantrellProduct product) {
    return {product == VantrellProduct::studio ? 1421.29 : 1405.75, kBoxHeight};
}

double aspect(VantrellProduct product) {
    return viewBox(product).width() / kBoxHeight;
}

std::span<const double> wordOps(VantrellProduct product) {
    if (product == VantrellProduct::studio) return brand_art::kStudioWord;
    return brand_art::kArtistWord;
}

QPainterPath VantrellGlyph::path(const QRectF& rect) const {
    enum Code { move, line, quadratic, cubic };
    constexpr std::size_t kPointCount[] = {1, 1, 2, 3};

    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    for (std::span<const double> rest = ops; !rest.empty();) {
        const auto code = static_cast<int>(rest[0]);
        const std::size_t length = code >= move && code <= cubic ? 1 + 2 * kPointCount[code] : 1;
        if (length > rest.size()) break;
        const auto point = [rest](std::size_t index) { return QPointF(rest[1 + 2 * index], rest[2 + 2 * index]); };
        switch (code) {
        case move: outline.moveTo(point(0)); break;
        case line: outline.lineTo(point(0)); break;
        case quadratic: outline.quadTo(point(0), point(1)); break;
        case cubic: outline.cubicTo(point(0), point(1), point(2)); break;
        default: outline.closeSubpath();
        }
        rest = rest.subspan(length);
    }
    return fitTransform(box, rect).map(outline);
}

ZVBrandHeader::ZVBrandHeader(VantrellProduct product, LiveText label, int height, QWidget* parent)
    : View(parent), product_(product) {
    setFixedSize(sizeAt(height, viewBox(product)));
    setAccessibility({.role = QAccessible::Graphic});
    followName(std::move(label));
}

void ZVBrandHeader::paint(QPainter& painter) {
    using namespace ZVBrandColor;
    const bool dark = environment().colorScheme == ColorScheme::dark;
    painter.setTransform(fitTransform(viewBox(product_), bounds()), true);
    fillArt(painter, brand_art::kMark, dark ? markGradient() : QBrush(markOnLight.color()));
    fillShape(painter, {centeredRect({166.39, 49.6}, {1.2, 69.6})}, ZVRGB(dark ? 0xBBA69C : 0x947A6E));
    fillArt(painter, brand_art::kMakerWord, (dark ? creamOnDark : inkOnLight).color());
    fillArt(painter, wordOps(product_), (dark ? wordOnDark : markOnLight).color());
}

void paintBrandMark(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setTransform(fitTransform(kMarkBox, rect), true);
    fillArt(painter, brand_art::kMark, markGradient());
    painter.restore();
}

ZVBrandMark::ZVBrandMark(int height, QWidget* parent) : Canvas(sizeAt(height, kMarkBox), paintBrandMark, parent) {}

} // namespace zv
