#include "ui/kit/settings/settings_choices.h"

#include "ui/kit/design/plain_text.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_layout.h"

#include <QPointer>

namespace zv {
namespace {

constexpr int kSegmentHeight = 22;
constexpr int kRadioSide = 16;

Live<Plate> popupFace(const Live<bool>& warn) {
    return [warn] {
        return Plate{6, ZVSettingsColor::control, warn() ? ZVVantrell::amber : ZVSettingsColor::controlLine};
    };
}

QLayout* popupContent(const LiveText& value, const Live<bool>& warn) {
    auto* text = new Label(value, ZVFont::body, [warn] { return warn() ? ZVVantrell::amber : ZVVantrell::text; });
    auto* chevron = new SymbolView("chevron.up.chevron.down", Font{9, QFont::DemiBold}, ZVVantrell::textDim);
    return row({.spacing = 10, .padding = pad(10, 0)}, {grow(text->elideAt(Qt::ElideMiddle)), chevron});
}

Button* choiceButton(const BoundChoice& choice, Live<Plate> plate, QLayout* content) {
    auto* button = new Button(std::move(plate), content, choice.choose);
    button->setSelected(choice.selected);
    return button;
}

QWidget* segmentButton(const BoundChoice& choice) {
    const Live<bool> selected = choice.selected;
    auto* title =
        new Label(choice.title, ZVFont::small, [=] { return selected() ? ZVVantrell::text : ZVVantrell::textDim; });
    Button* button = choiceButton(
        choice, [=] { return Plate{4, selected() ? ZVSettingsColor::controlLine : ZVColor::clear}; },
        row({.padding = pad(12, 0)}, {title->fixed()}));
    button->followName(choice.title);
    return sized(-1, kSegmentHeight, button);
}

QWidget* radioMark(const Live<bool>& selected) {
    auto* mark = new Canvas({kRadioSide, kRadioSide + 1}, [selected](QPainter& painter, const QRectF& box) {
        const Shape disc{box.adjusted(0, 1, 0, 0), kCapsule};
        if (!selected()) return strokeBorder(painter, disc, ZVVantrell::scaleTick, 1.5);
        fillShape(painter, disc, ZVVantrell::selection);
        fillShape(painter, Shape::circle(disc.rect.center(), 6), ZVVantrell::onSelection);
    });
    mark->follow(selected);
    return mark;
}

QWidget* radioRow(const BoundChoice& choice) {
    QLayout* texts = column({.spacing = 2}, {new WrappingText(choice.title, ZVFont::body, ZVVantrell::text),
                                             new WrappingText(choice.subtitle, ZVFont::small, ZVSettingsColor::hint)});
    Button* button = choiceButton(
        choice, Plate(), row({.spacing = 10}, {aligned(radioMark(choice.selected), Qt::AlignTop), grow(texts)}));
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    button->followName([choice] { return choice.title() + ", " + choice.subtitle(); });
    return button;
}

} // namespace

SettingsPopupButton::SettingsPopupButton(LiveText label, const LiveText& value, const Live<bool>& warn,
                                         std::function<Commands()> commands, QWidget* parent)
    : Button(popupFace(warn), popupContent(value, warn), {}, parent), value_(value) {
    setFixedHeight(ZVSettingsMetrics::controlHeight);
    followName(std::move(label));
    dimWhenDisabled(this);
    setAction([this, commands = std::move(commands)] {
        const Commands entries = commands();
        if (entries.empty() || environment().zvStaticRendering) return;
        openMenu(this, [&](QMenu* menu) {
            for (const auto& [title, pick] : entries) {
                // A take may have begun, and locked this setting, while the menu was open.
                addMenuItem(menu, title, [self = QPointer(this), pick] {
                    if (self && self->isEnabled()) pick();
                });
            }
        });
    });
}

Accessibility SettingsPopupButton::accessibility() {
    Accessibility facts = Button::accessibility();
    facts.role = QAccessible::ButtonMenu;
    facts.value = value_();
    return facts;
}

ZVSettingsSegment::ZVSettingsSegment(LiveText label, const std::vector<BoundChoice>& choices)
    : Panel(Plate{6, ZVSettingsColor::field, ZVSettingsColor::controlLine}, row({.spacing = 2, .padding = pad(2)})) {
    for (const BoundChoice& choice : choices) layout()->addWidget(segmentButton(choice));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followName(std::move(label));
    dimWhenDisabled(this);
}

ZVSettingsRadioList::ZVSettingsRadioList(LiveText label, const std::vector<BoundChoice>& choices) {
    setLayout(column({.spacing = 8}));
    for (const BoundChoice& choice : choices) layout()->addWidget(radioRow(choice));
    followName(std::move(label));
    dimWhenDisabled(this);
}

} // namespace zv
