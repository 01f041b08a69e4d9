#include "ui/screens/texts/performer_controls.h"

#include "ui/kit/design/layout.h"
#include "ui/screens/texts/theme.h"

namespace zv {
namespace {

constexpr double kLevelStep = 0.05;
constexpr double kPressedOpacity = 0.75;
constexpr int kRingReach = Theme::focusRing - Theme::focusRingInset;

void paintRing(QPainter& painter, const Shape& around) {
    strokeLine(painter, around.inset(Theme::focusRingInset).path(), Theme::accent, Theme::focusRing);
}

} // namespace

void performerControls(QWidget* root, Live<bool> focusVisible) {
    setEnvironment(root, &Environment::zvMinHit, Theme::minHit);
    performerFocusRing(root, std::move(focusVisible));
}

void performerFocusRing(QWidget* root, Live<bool> focusVisible, double inset) {
    observe(root, [root, inset, focusVisible = std::move(focusVisible)] {
        setEnvironment(root, &Environment::zvFocusRing,
                       ZVFocusRing{Theme::accent, Theme::focusRing, inset, focusVisible()});
    });
}

bool focusRingVisible(const QWidget* widget) {
    const std::optional<ZVFocusRing> ring = environmentOf(widget).zvFocusRing;
    return ring && ring->visible;
}

FocusRingOverlay::FocusRingOverlay(QWidget* widget, double cornerRadius, std::optional<Live<bool>> focused)
    : QObject(widget),
      widget_(widget),
      ring_(widget, Decoration::Layer::ring, kRingReach,
            [widget, cornerRadius](QPainter& painter) { paintRing(painter, {widget->rect(), cornerRadius}); }) {
    widget->installEventFilter(this);
    observe(this, [this, focused = std::move(focused)] {
        if (focused) focused_ = (*focused)();
        showOrHide();
    });
}

bool FocusRingOverlay::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool focusMoved = type == QEvent::FocusIn || type == QEvent::FocusOut;
    if (focusMoved || type == QEvent::Show || type == environmentChangeEvent()) showOrHide();
    return false;
}

void FocusRingOverlay::showOrHide() {
    ring_.setVisible(focusRingVisible(widget_) && focused_.value_or(widget_->hasFocus()));
}

LevelSlider::LevelSlider(LiveText label, Binding<double> value, Live<bool> enabled, QWidget* parent)
    : ZVSlider(std::move(label), std::move(value), kLevelStep, parent) {
    setMinimumWidth(Theme::minHit);
    performerControls(enabledWhen(std::move(enabled), this), false);
}

PillButton::PillButton(LiveText title, Action action, PillStyle style, QWidget* parent)
    : ZVCapsuleButton(std::move(title), std::move(action),
                      {ZVCapsuleButtonStyle::Size::large, std::move(style.selected)}, parent) {}

QSize PillButton::sizeHint() const {
    return ZVCapsuleButton::sizeHint().expandedTo({Theme::minHit, 0});
}

void PillButton::paint(QPainter& painter) {
    paintWithOpacity(painter, rect(), isDown() ? kPressedOpacity : 1,
                     [this](QPainter& layer) { ZVCapsuleButton::paint(layer); });
}

} // namespace zv
