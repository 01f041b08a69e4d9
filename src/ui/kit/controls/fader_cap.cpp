#include "ui/kit/controls/fader_cap.h"

#include "ui/kit/design/layout.h"
#include "ui/kit/design/paint.h"

#include <QLinearGradient>

namespace zv {
namespace {

using State = ZVFaderCap::State;

/// The cap is drawn in a box of this size.
constexpr QSizeF kDesignBox(32, 56);
constexpr Shape kBody{{2, 2, 28, 52}, 8};
constexpr Font kBubbleFont = ZVFont::caption.numbers();

QLinearGradient gradient(QPointF from, QPointF to, const QGradientStops& stops) {
    QLinearGradient result(from, to);
    result.setStops(stops);
    return result;
}

QGradientStops bodyStops(State state) {
    switch (state) {
    case State::hover:
        return {{0, ZVRGB(0xDBCDBF, 0.99)},    {0.12, ZVRGB(0xC2B3A3, 0.95)}, {0.47, ZVRGB(0xAD9D8E, 0.91)},
                {0.53, ZVRGB(0x958677, 0.93)}, {0.88, ZVRGB(0xA09080, 0.93)}, {1, ZVRGB(0xC0B0A0, 0.97)}};
    case State::drag:
        return {{0, ZVRGB(0xF0BE98, 0.95)},    {0.12, ZVRGB(0xDDA078, 0.92)}, {0.47, ZVRGB(0xC98A62, 0.90)},
                {0.53, ZVRGB(0xB07450, 0.92)}, {0.88, ZVRGB(0xBC7D57, 0.92)}, {1, ZVRGB(0xD9A07A, 0.95)}};
    case State::normal: break;
    }
    return {{0, ZVRGB(0xCDBFB1, 0.94)},    {0.12, ZVRGB(0xB3A494, 0.90)}, {0.47, ZVRGB(0x9F8F80, 0.86)},
            {0.53, ZVRGB(0x877869, 0.88)}, {0.88, ZVRGB(0x928272, 0.88)}, {1, ZVRGB(0xB2A292, 0.92)}};
}

void paintBody(QPainter& painter, State state) {
    using ZVColor::black;
    using ZVColor::white;
    const QRectF& body = kBody.rect;
    paintShadow(painter, kBody, {.color = black.opacity(0.6), .radius = 4.4, .y = 3});
    fillShape(painter, kBody, ZVVantrell::bg.opacity(0.35));
    painter.fillPath(kBody.path(), gradient(body.topLeft(), body.bottomLeft(), bodyStops(state)));

    const QGradientStops sheen{{0, black.opacity(0.3)},
                               {0.18, white.opacity(0)},
                               {0.5, white.opacity(0.1)},
                               {0.82, white.opacity(0)},
                               {1, black.opacity(0.3)}};
    painter.fillPath(kBody.path(), gradient(body.topLeft(), body.topRight(), sheen));

    constexpr ZVRGB kRimLight{0xFFFAF4};
    const Shape rim = kBody.inset(0.4);
    const QGradientStops rimStops{{0, kRimLight.opacity(state == State::normal ? 0.8 : 0.95)},
                                  {0.5, kRimLight.opacity(0.22)},
                                  {1, kRimLight.opacity(0.45)}};
    painter.strokePath(rim.path(), QPen(gradient(rim.rect.topLeft(), rim.rect.bottomLeft(), rimStops), 0.9));

    strokeLine(painter, polyline({{7, 3.6}, {25, 3.6}}), white.opacity(0.7), 1);
    fillShape(painter, {{4, 44, 24, 9}, 5}, black.opacity(0.1));
}

void paintGrip(QPainter& painter) {
    const auto lineAt = [](double y) { return Shape{centeredRect({16, y}, {21.4, 2.4}), kCapsule}; };
    fillShape(painter, lineAt(29.2), ZVRGB(0x2A211C, 0.55));
    paintGlow(painter, lineAt(28), ZVRGB(0xFFF7EE, 0.8), 1.2);
    fillShape(painter, lineAt(28), ZVRGB(0xF6EBDD));
}

} // namespace

void ZVFaderCap::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / kDesignBox.width(), rect.height() / kDesignBox.height());
    paintBody(painter, state);
    paintGrip(painter);
    painter.restore();
}

QSize ZVValueBubble::size() const {
    return QSize(kBubbleFont.width(text), kBubbleFont.lineHeight()).grownBy(pad(6, 2));
}

void ZVValueBubble::paint(QPainter& painter, QPointF center) const {
    const QRectF bubble(centeredRect(center, size()).topLeft().toPoint(), size());
    paintPlate(painter, bubble, {6, ZVVantrell::well, ZVVantrell::lineStrong});
    paintText(painter, bubble, text, kBubbleFont, ZVVantrell::text);
}

} // namespace zv
