#include "ui/kit/chrome/split_row.h"

#include "ui/kit/design/draggable.h"

#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr int kFadeMilliseconds = 150;

double startWidth(const ZVSplitRow::Options& options) {
    if (options.width) return *options.width;
    return options.store ? options.store->load() : ZVSplitModel::defaultWidth;
}

} // namespace

/// The column between stage and panel. It turns input into steps of the row's model.
class ZVSplitDivider : public Draggable {
public:
    explicit ZVSplitDivider(ZVSplitRow* row) : Draggable(row), row_(*row), model_(row->model_) {
        setCursor(Qt::SplitHCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setEnvironment(this, &Environment::zvFocusRing, std::nullopt); // It draws a ring of its own.
        followName(row->options_.label);
    }

    Accessibility accessibility() override {
        const auto [minimum, maximum] = ZVSplitModel::sliderRange(row_.width());
        const double shown = model_.shownWidth(row_.width());
        const auto setWidth = [this](double width) {
            model_.width = ZVSplitModel::clamp(width, row_.width());
            commit();
        };
        return {.role = QAccessible::Slider,
                .value = QString::number(static_cast<int>(shown)),
                .range = Accessibility::Range{minimum, maximum, ZVSplitModel::keyStep, shown, setWidth}};
    }

protected:
    void paint(QPainter& painter) override {
        using ZVSplitGrip::State;
        const State resting = underMouse() ? State::hover : State::normal;
        const QRectF grip = centeredRect(bounds().center(), ZVSplitGrip::size);
        fillShape(painter, {grip, kCapsule}, ZVSplitGrip::color(model_.isDragging() ? State::drag : resting));
        if (hasFocus()) strokeLine(painter, Shape{grip.adjusted(-2, -2, 2, 2), 3}.path(), ZVVantrell::copper, 2);
    }

    void dragChanged(const Drag& drag) override {
        const bool wasFaded = model_.faded;
        model_.drag(drag.translation.x(), row_.width());
        if (model_.faded != wasFaded) row_.fadePanel(model_.faded);
        row_.layOut();
        redraw();
    }

    void dragEnded(const Drag& drag) override {
        const bool collapses = model_.faded;
        model_.endDrag();
        if (completesDoubleClick(drag, std::abs(drag.translation.x()))) model_.reset();
        commit();
        if (!collapses) return;
        row_.fade_.stop();
        row_.setPanelOpacity(1);
        write(row_.options_.open, false);
    }

    bool arrowPressed(Qt::Key key) override {
        if (horizontalStep(key) == 0) return false;
        model_.key(key == Qt::Key_Left, row_.width());
        commit();
        return true;
    }

private:
    void commit() {
        row_.layOut();
        row_.persist();
        redraw();
    }

    ZVSplitRow& row_;
    ZVSplitModel& model_;
};

ZVSplitRow::ZVSplitRow(Options options, QWidget* stage, QWidget* panel, QWidget* parent)
    : View(parent),
      options_(std::move(options)),
      model_(options_.open.get(), startWidth(options_)),
      stage_(stage),
      panel_(panel) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stage_->setParent(this);
    divider_ = new ZVSplitDivider(this);
    panel_->setParent(this);

    fade_.setDuration(kFadeMilliseconds);
    fade_.setEasingCurve(QEasingCurve::OutQuad);
    connect(&fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& opacity) { setPanelOpacity(opacity.toDouble()); });
    observe(this, [this] {
        model_.open = options_.open.get();
        untracked([this] {
            layOut();
            divider_->setVisible(model_.open);
            panel_->setVisible(model_.open);
        });
    });
}

QSize ZVSplitRow::sizeHint() const {
    return {static_cast<int>(ZVSplitModel::minStage + ZVSplitModel::gap + ZVSplitModel::defaultWidth),
            stage_->sizeHint().height()};
}

void ZVSplitRow::resizeEvent(QResizeEvent*) {
    layOut();
}

void ZVSplitRow::layOut() {
    constexpr int kGap = static_cast<int>(ZVSplitModel::gap);
    const int panelWidth = qRound(model_.shownWidth(width()));
    const int dividerX = std::max(width() - panelWidth - kGap, 0);
    stage_->setGeometry(0, 0, options_.open.get() ? dividerX : width(), height());
    divider_->setGeometry(dividerX, 0, kGap, height());
    panel_->setGeometry(dividerX + kGap, 0, panelWidth, height());
}

void ZVSplitRow::persist() {
    if (options_.store) options_.store->save(model_.width);
}

void ZVSplitRow::fadePanel(bool faded) {
    const double from = panelOpacity_;
    fade_.stop();
    fade_.setStartValue(from);
    fade_.setEndValue(faded ? ZVSplitModel::fadedOpacity : 1.0);
    fade_.start();
}

void ZVSplitRow::setPanelOpacity(double opacity) {
    panelOpacity_ = opacity;
    // An effect draws the whole panel off screen at every repaint, so it exists only while it shows.
    if (opacity >= 1) return panel_->setGraphicsEffect(nullptr);
    if (!panel_->graphicsEffect()) panel_->setGraphicsEffect(new QGraphicsOpacityEffect);
    static_cast<QGraphicsOpacityEffect*>(panel_->graphicsEffect())->setOpacity(opacity);
}

} // namespace zv
