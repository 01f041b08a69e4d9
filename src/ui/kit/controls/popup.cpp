#include "ui/kit/controls/popup.h"

#include "ui/kit/design/plain_text.h"

namespace zv {

PopupField::PopupField(LiveText value, std::function<std::vector<Item>()> items, Live<bool> enabled, int width,
                       QWidget* parent)
    : Button({}, parent), value_(std::move(value)) {
    setFixedSize(width, ZVSize::capsule);
    setDisabledOpacity(1);
    enabledWhen(std::move(enabled), this);
    setAction([this, items = std::move(items)] {
        const std::vector<Item> offered = items();
        if (offered.empty() || environment().zvStaticRendering) return;
        openMenu(this, [&offered](QMenu* menu) {
            for (const Item& item : offered) addMenuItem(menu, item.title, item.choose);
        });
    });
    followName(value_);
    follow(value_);
}

Accessibility PopupField::accessibility() {
    if (!isEnabled()) return {.role = QAccessible::StaticText};
    Accessibility facts = Button::accessibility();
    facts.role = QAccessible::ButtonMenu;
    return facts;
}

void PopupField::paint(QPainter& painter) {
    constexpr double kPadding = 14;
    constexpr double kChevronWidth = 9;
    constexpr double kChevronGap = 8;
    paintPlate(painter, bounds(),
               {ZVRadius::capsule, ZVColor::field.opacity(isEnabled() ? 1 : kDisabledOpacity), ZVColor::stroke});
    paintText(painter, bounds().adjusted(kPadding, 0, -kPadding - kChevronWidth - kChevronGap, 0), value_(),
              ZVFont::body, isEnabled() ? ZVColor::text : ZVColor::textDim, Qt::AlignLeft);

    // Drawn, since the typeface has no "⌄".
    const QPainterPath chevron = polyline({{-kChevronWidth, -2}, {-kChevronWidth / 2, 2.5}, {0, -2}});
    strokeLine(painter, chevron.translated(width() - kPadding, height() / 2.0), ZVColor::textDim, 1.4);
}

} // namespace zv
