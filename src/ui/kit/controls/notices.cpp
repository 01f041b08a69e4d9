#include "ui/kit/controls/notices.h"

#include "ui/kit/controls/buttons.h"
#include "ui/kit/controls/cards.h"
#include "ui/kit/controls/toggles.h"
#include "ui/kit/design/label.h"

#include <QHideEvent>

namespace zv {

ZVHintCard::ZVHintCard(LiveText text, LiveText action, LiveText never, Action onAction, Action onNever, QWidget* parent)
    : Panel(Plate{ZVRadius::tile, ZVColor::field.opacity(0.55), ZVColor::stroke}, nullptr, parent) {
    const auto setNever = [this, onNever = std::move(onNever)](bool ticked) {
        neverOn_ = ticked;
        if (ticked) callHost(onNever);
    };
    auto* button = new ZVCapsuleButton(std::move(action), std::move(onAction));
    auto* checkbox = new ZVCheckbox(std::move(never), {[this] { return neverOn_(); }, setNever});
    setLayout(column({.spacing = 10, .padding = pad(14, 12)},
                     {new WrappingText(std::move(text)), row({.spacing = 12}, {button, stretch(), checkbox})}));
}

void ZVHintCard::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) neverOn_ = false;
}

ZVWarnBar::ZVWarnBar(LiveText text, QWidget* trailing, QWidget* parent)
    : Panel(Plate{ZVRadius::tile, ZVColor::amber.opacity(0.10), ZVColor::amber.opacity(0.45)}, nullptr, parent) {
    auto* dot = new ZVDot(ZVColor::amber);
    // Without a trailing view the dot stays with the first line of a wrapped text.
    const int dotTop = (ZVFont::body.lineHeight() - ZVSize::dot) / 2;
    const LayoutItem mark =
        trailing ? LayoutItem(dot) : aligned(column({.padding = {0, dotTop, 0, 0}}, {dot}), Qt::AlignTop);
    setLayout(row({.spacing = 10, .padding = pad(14, 10)},
                  {mark, grow(new WrappingText(text, ZVFont::body, ZVColor::amber)), trailing}));
    setAccessibility({.role = QAccessible::AlertMessage, .hidesChildren = trailing == nullptr});
    followName(text);
}

} // namespace zv
