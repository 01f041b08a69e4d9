#pragma once

// The logo, as vector art.

#include "ui/kit/design/view.h"

#include <span>
#include <string_view>

namespace zv {

/// The producer's and the performer's application share the kit.
enum class VantrellProduct { studio, artist };

[[nodiscard]] std::string_view rawValue(VantrellProduct product);
[[nodiscard]] std::optional<VantrellProduct> productNamed(std::string_view rawValue);
/// The box that the product's whole lock-up is drawn in.
[[nodiscard]] QSizeF viewBox(VantrellProduct product);
[[nodiscard]] double aspect(VantrellProduct product);
[[nodiscard]] std::span<const double> wordOps(VantrellProduct product);

/// An outline as a flat list of operations, each a code and its points: 0 move, 1 line, 2 quadratic
/// curve, 3 cubic curve, anything else close.
struct VantrellGlyph {
    std::span<const double> ops;
    QSizeF box;

    /// The outline with its box fitted into `rect`.
    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
};

namespace ZVBrandColor {
inline constexpr ZVRGB creamOnDark{0xF6EAE1};
inline constexpr ZVRGB wordOnDark{0xC8845A};
inline constexpr ZVRGB inkOnLight{0x1C1613};
inline constexpr ZVRGB markOnLight{0x9A5F43};
} // namespace ZVBrandColor

/// The lock-up: mark, divider, maker word and product word, in the environment's colour scheme.
class ZVBrandHeader : public View {
    Q_OBJECT

public:
    ZVBrandHeader(VantrellProduct product, LiveText label, int height, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;

private:
    VantrellProduct product_;
};

/// The mark alone, always in its gradient. Decorative.
class ZVBrandMark : public Canvas {
public:
    explicit ZVBrandMark(int height, QWidget* parent = nullptr);
};

/// Fits the mark into `rect`.
void paintBrandMark(QPainter& painter, const QRectF& rect);

} // namespace zv
