#include "ui/kit/meters/meter_marks.h"

#include "ui/kit/meters/meter_text.h"

namespace zv {
namespace {

constexpr QSize kLabelBox(22, 14);

/// The label at the right end moves in by this much, to stay under the bar.
constexpr double kEndInset = 6;

void paintLabel(QPainter& painter, double db, QPointF center, Qt::Alignment alignment) {
    paintText(painter, centeredRect(center, kLabelBox), ZVMeterTicksText::label(db), ZVFont::tick, ZVColor::tick,
              alignment);
}

Canvas::Paint labelsAcross(const ZVMeterScale& scale) {
    return [scale](QPainter& painter, const QRectF& box) {
        for (const double db : scale.ticks()) {
            const double x = std::min(scale.fraction(db) * box.width(), box.width() - kEndInset);
            paintLabel(painter, db, {x, box.center().y()}, Qt::AlignHCenter);
        }
    };
}

Canvas::Paint labelsDown(const ZVMeterScale& scale) {
    return [scale](QPainter& painter, const QRectF& box) {
        for (const double db : scale.ticks()) {
            paintLabel(painter, db, {box.center().x(), (1 - scale.fraction(db)) * box.height()}, Qt::AlignRight);
        }
    };
}

Canvas::Paint lamp(const Live<bool>& on) {
    return [on](QPainter& painter, const QRectF& box) {
        fillShape(painter, {box, ZVRadius::lamp}, on() ? ZVColor::red : ZVColor::lampOff);
    };
}

} // namespace

ZVHMeterTicks::ZVHMeterTicks(const ZVMeterScale& scale, QWidget* parent) : Canvas({}, labelsAcross(scale), parent) {
    setFixedHeight(kLabelBox.height());
}

ZVVMeterTicks::ZVVMeterTicks(const ZVMeterScale& scale, QWidget* parent) : Canvas({}, labelsDown(scale), parent) {
    setFixedWidth(kLabelBox.width());
    setOverflow(kLabelBox.height() / 2);
}

ZVLamp::ZVLamp(Live<bool> on, QWidget* parent) : Canvas(QSize(ZVSize::lamp, ZVSize::lamp), lamp(on), parent) {
    follow(on);
}

} // namespace zv
