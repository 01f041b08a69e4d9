#include "ui/kit/effects/preset_bar.h"

#include "ui/kit/design/button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"

#include <QMouseEvent>
#include <QShortcut>

namespace zv {
namespace {

constexpr int kHeight = 26;
constexpr double kRadius = 7;
constexpr int kReleaseSlack = 6; ///< How far outside its slot a press may end and still count.
constexpr Font kFont{12, QFont::Medium};

/// What a slot shows.
struct SlotState {
    bool loaded;
    bool changed;
    bool blinking;
    bool flashing;
    double hold;
};

class PresetSlot : public Pressable {
public:
    PresetSlot(ZVPresetPad& pad, int number, const ZVPresetBar::Labels& labels)
        : Pressable(nullptr), pad_(pad), number_(number), labels_(labels) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(kHeight);
        followName([this] { return labels_.slot(number_); });
        followHelp([this] { return labels_.help(number_); });
        follow([this] { return state(); }, [this] { return labels_.slot(number_); });
    }

    Accessibility accessibility() override {
        const SlotState shown = state();
        const QString unloaded = shown.changed ? labels_.changed() : QString();
        return {.role = QAccessible::Button,
                .value = shown.loaded ? labels_.loaded() : unloaded,
                .selected = shown.loaded,
                .press = [this] { pad_.armed() ? save() : pad_.load(number_); },
                .namedActions = {{labels_.save(), [this] { save(); }}}};
    }

protected:
    Shape focusShape() const override { return {bounds(), kRadius}; }

    Shape hitShape() const override {
        const PresetSlot* pressed = findSlot([this](const PresetSlot& slot) { return slot.number_ == pad_.pressed(); });
        return {(pressed ? pressed : this)->geometry().translated(-pos()) + pad(kReleaseSlack)};
    }

    void pressBegan() override { pad_.press(number_); }
    void pressEnded(bool completed) override { completed ? pad_.release() : pad_.abandon(); }

    /// The slot that took the press keeps the pointer, and so speaks for those that it is dragged onto.
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint point = mapToParent(event->position().toPoint());
        const PresetSlot* under = findSlot([point](const PresetSlot& slot) { return slot.geometry().contains(point); });
        const bool dragging = event->buttons().testFlag(Qt::LeftButton) && pad_.pressed();
        if (dragging && under && under->number_ != pad_.pressed()) pad_.press(under->number_);
        Pressable::mouseMoveEvent(event);
    }

    void paint(QPainter& painter) override {
        const SlotState shown = state();
        const Shape shape = focusShape();
        const ZVRGB rest = shown.loaded ? ZVVantrell::selection : ZVVantrell::field;
        fillShape(painter, shape, shown.flashing ? ZVVantrell::copper : rest);
        if (shown.hold > 0) {
            QPainterPath done;
            done.addRect(0, 0, width() * shown.hold, height());
            painter.fillPath(done.intersected(shape.path()), ZVVantrell::copper.opacity(0.7).color());
        }
        if (shown.blinking) {
            strokeBorder(painter, shape, ZVVantrell::knobTick, 1.5);
        } else if (shown.changed) {
            strokeBorder(painter, shape, ZVVantrell::selection);
        }
        if (shown.changed) fillShape(painter, Shape::circle({width() - 6.0, 6}, 4), ZVVantrell::amber);

        const ZVRGB ink =
            shown.loaded || shown.changed || shown.hold > 0 ? ZVVantrell::onSelection : ZVVantrell::textDim;
        paintText(painter, bounds().adjusted(4, 0, -4, 0), labels_.slot(number_), kFont,
                  shown.flashing ? ZVVantrell::onCopper : ink, Qt::AlignHCenter, 0.85);
    }

private:
    SlotState state() const {
        return {pad_.isLoaded(number_), pad_.isChanged(number_), pad_.blinkOn(), pad_.isFlashing(number_),
                pad_.holdProgress(number_)};
    }

    const PresetSlot* findSlot(const std::function<bool(const PresetSlot&)>& wanted) const {
        for (const QObject* sibling : parent()->children()) {
            const auto* slot = dynamic_cast<const PresetSlot*>(sibling);
            if (slot && wanted(*slot)) return slot;
        }
        return nullptr;
    }

    void save() {
        pad_.tick(); // The flash is timed from the last tick, which on an idle pad is long ago.
        pad_.save(number_);
    }

    ZVPresetPad& pad_;
    int number_;
    ZVPresetBar::Labels labels_;
};

Button* saveButton(ZVPresetPad& presets, const LiveText& title) {
    const auto plate = [&presets] {
        return presets.armed() ? Plate{kRadius, ZVVantrell::copper}
                               : Plate{kRadius, ZVColor::clear, ZVVantrell::hTrack};
    };
    const auto ink = [&presets] { return presets.armed() ? ZVVantrell::onCopper : ZVVantrell::text; };
    auto* button = new Button(plate, row({.padding = pad(10, 0)}, {(new Label(title, kFont, ink))->fixed()}),
                              [&presets] { presets.tapSave(); });
    button->followName(title);
    button->setSelected([&presets] { return presets.armed(); });
    return sized(-1, kHeight, button);
}

} // namespace

ZVPresetBar::ZVPresetBar(ZVPresetPad& pad, const Labels& labels, Clock& clock, QWidget* parent)
    : View(parent), pad_(pad), clock_(clock) {
    std::vector<LayoutItem> items;
    for (int slot = 1; slot <= ZVFxPresets::count; ++slot) items.push_back(grow(new PresetSlot(pad, slot, labels)));
    items.push_back(space(4));
    items.emplace_back(saveButton(pad, labels.save));
    setLayout(row({.spacing = 4}, items));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* escape = new QShortcut(Qt::Key_Escape, this, [this] { pad_.cancel(); });
    observe(this, [this, escape] {
        escape->setEnabled(pad_.armed());
        tickWhileAnimating();
    });
}

ZVPresetBar::~ZVPresetBar() {
    if (isVisible()) letGo();
}

void ZVPresetBar::showEvent(QShowEvent*) {
    tickWhileAnimating();
}

void ZVPresetBar::hideEvent(QHideEvent*) {
    letGo();
}

void ZVPresetBar::tickWhileAnimating() {
    if (!pad_.animating() || !isVisible()) return ticks_.cancel();
    if (!ticks_.isActive()) ticks_ = clock_.every(kTickSeconds, [this] { pad_.tick(); });
}

void ZVPresetBar::letGo() {
    ticks_.cancel();
    if (environment().zvStaticRendering) return; // The same pad may pose for another picture.
    pad_.cancel();
    pad_.abandon();
}

} // namespace zv
