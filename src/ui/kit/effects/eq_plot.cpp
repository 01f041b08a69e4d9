#include "ui/kit/effects/eq_plot.h"

#include "ui/kit/design/scroll_catcher.h"

#include <QKeyEvent>
#include <QLineF>

#include <cmath>

namespace zv {
namespace {

constexpr double kPlotRadius = 6;
constexpr Font kScaleFont = ZVFont::tick.numbers();
constexpr double kDragThreshold = 2;
constexpr double kScrollPointsPerRange = 200;
constexpr double kFrequencyKeyStep = 0.01;
constexpr double kGainKeyStep = 0.5 / 24; ///< Half a decibel.

QString frequencyMark(int hertz, const ZVEQStrings& strings) {
    if (hertz == 100) return "100 " + strings.unitHz;
    if (hertz == 1000) return "1 " + strings.unitKHz;
    return QString::number(hertz < 1000 ? hertz : hertz / 1000);
}

void paintFrequencyScale(QPainter& painter, const ZVEQAxes& axes, const ZVEQStrings& strings) {
    for (int decade = 10; decade < ZVEQAxes::kHighestHz; decade *= 10) {
        for (int multiple = 1; multiple <= 9; ++multiple) {
            const int hertz = decade * multiple;
            if (hertz < ZVEQAxes::kLowestHz || hertz > ZVEQAxes::kHighestHz) continue;
            const double x = std::floor(axes.x(hertz));
            if (hertz > ZVEQAxes::kLowestHz && hertz < ZVEQAxes::kHighestHz) {
                painter.fillRect(QRectF(x, axes.plot.top(), 1, axes.plot.height()),
                                 ZVColor::white.opacity(multiple == 1 ? 0.09 : 0.035).color());
            }
            if (multiple != 1 && multiple != 2 && multiple != 5) continue;
            paintText(painter, centeredRect({x, axes.plot.bottom() + 12}, {48, 14}), frequencyMark(hertz, strings),
                      kScaleFont, multiple == 1 ? ZVVantrell::scaleText : ZVVantrell::quiet);
        }
    }
}

void paintGainScale(QPainter& painter, const ZVEQAxes& axes, const ZVEQStrings& strings) {
    for (const int db : {-12, -6, 0, 6, 12}) {
        const double y = std::floor(axes.y(db));
        painter.fillRect(QRectF(axes.plot.left(), y, axes.plot.width(), 1),
                         ZVColor::white.opacity(db == 0 ? 0.16 : 0.05).color());
        const QString mark = db == 0 ? "0 " + strings.unitDB : (db < 0 ? "−" : "+") + QString::number(std::abs(db));
        paintText(painter, QRectF(0, y - 7, axes.plot.left() - 10, 14), mark, kScaleFont,
                  db == 0 ? ZVVantrell::scaleText : ZVVantrell::quiet, Qt::AlignRight);
    }
}

} // namespace

void paintEQGrid(QPainter& painter, const ZVEQAxes& axes, const ZVEQStrings& strings) {
    paintPlate(painter, axes.plot, {kPlotRadius, ZVVantrell::well, ZVVantrell::line});
    paintFrequencyScale(painter, axes, strings);
    paintGainScale(painter, axes, strings);
}

EQPlot::EQPlot(std::shared_ptr<ZVEQModel> model, const Live<ZVEQStrings>& strings, QWidget* parent)
    : Draggable(parent), model_(std::move(model)), strings_(strings) {
    setFixedSize(model_->axes.size);
    followName(fieldOf(strings, &ZVEQStrings::curveLabel));
    followHelp([this] { return model_->interacting() > 0 ? QString() : strings_().helpPlot; });
    zvOnScrollAt(this, [this](QPointF position, double amount) { return scroll(position, amount); });
    observe(this, [this] {
        curve_ = model_->axes.curve(eqFilters(*model_->parameters), model_->sampleRate());
        selectedCurve_ = model_->axes.curve({model_->filter(model_->selected())}, model_->sampleRate());
        redraw();
    });
}

EQPlot::~EQPlot() {
    if (dragBand_) --model_->interacting.edit();
}

Accessibility EQPlot::accessibility() {
    return {.role = QAccessible::Chart, .value = nameOf(model_->selected(), strings_())};
}

Shape EQPlot::focusShape() const {
    return {model_->axes.plot, kPlotRadius};
}

void EQPlot::paint(QPainter& painter) {
    const ZVEQAxes& axes = model_->axes;
    const ZVEQBand selected = model_->selected();
    painter.save();
    painter.setClipRect(axes.plot.adjusted(1, 1, -1, -1));
    painter.fillPath(axes.area(curve_), ZVVantrell::copper.opacity(0.16).color());
    painter.fillPath(axes.area(selectedCurve_), colorOf(selected).opacity(0.14).color());
    strokeLine(painter, selectedCurve_, colorOf(selected).opacity(0.45), 1);
    strokeLine(painter, curve_, ZVVantrell::knobTick, 2);
    painter.restore();

    for (const ZVEQBand band : kAllEQBands) {
        if (band != selected) paintHandle(painter, band);
    }
    paintHandle(painter, selected);
}

void EQPlot::paintHandle(QPainter& painter, ZVEQBand band) const {
    const bool selected = band == model_->selected();
    const bool off = model_->filter(band).kind == EQFilter::Kind::off;
    const ZVRGB color = off ? ZVVantrell::quiet : colorOf(band);
    const Shape disc = Shape::circle(model_->handle(band), 16);
    if (selected) fillShape(painter, disc.inset(dragBand_ ? -6 : -4), color.opacity(0.22));
    fillShape(painter, disc, selected ? color : ZVVantrell::knobCap);
    strokeBorder(painter, disc, color, 1.5);
    paintText(painter, disc.rect, QString::number(static_cast<int>(band) + 1), Font{9, QFont::Bold},
              selected ? ZVVantrell::onCopper : color);
}

void EQPlot::beginDrag(QPointF position) {
    dragActive_ = true;
    dragMoved_ = false;
    dragBand_ = model_->bandAt(position);
    if (!dragBand_) return;
    dragOffset_ = model_->handle(*dragBand_) - position;
    model_->selected = *dragBand_;
    ++model_->interacting.edit();
    redraw();
}

void EQPlot::dragChanged(const Drag& drag) {
    if (!dragActive_) return beginDrag(drag.position);
    dragMoved_ = dragMoved_ || QLineF({}, drag.translation).length() > kDragThreshold;
    if (!dragBand_ || !dragMoved_) return;
    const auto model = model_; // The host may delete this view in return for a write.
    model->moveHandle(*dragBand_, drag.position + dragOffset_);
}

void EQPlot::dragEnded(const Drag& drag) {
    dragActive_ = false;
    const std::optional<ZVEQBand> band = std::exchange(dragBand_, std::nullopt);
    if (!band) return;
    redraw();
    const auto model = model_;
    --model->interacting.edit();
    if (completesDoubleClick(drag, dragMoved_ ? width() : 0)) model->flatten(*band);
    model->parameters->flush();
}

bool EQPlot::scroll(QPointF position, double amount) {
    if (!model_->axes.plot.contains(position)) return false;
    const ZVEQBand band = dragBand_.value_or(model_->bandAt(position).value_or(model_->selected()));
    model_->selected = band;
    return model_->nudge(band, ZVEQField::q, amount / kScrollPointsPerRange);
}

bool EQPlot::arrowPressed(Qt::Key key) {
    const ZVEQBand band = model_->selected();
    if (verticalStep(key) != 0) return model_->nudge(band, ZVEQField::gain, verticalStep(key) * kGainKeyStep);
    return model_->nudge(band, ZVEQField::freq, horizontalStep(key) * kFrequencyKeyStep);
}

void EQPlot::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) return Draggable::keyPressEvent(event);
    model_->selected = kAllEQBands[(static_cast<std::size_t>(model_->selected()) + 1) % kAllEQBands.size()];
}

} // namespace zv
