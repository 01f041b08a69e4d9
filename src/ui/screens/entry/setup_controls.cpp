#include "ui/screens/entry/setup_controls.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/paint.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/design/symbols.h"

#include <QMenu>
#include <QPainter>

namespace zv::setup {
namespace {

constexpr Font kButtonFont{13};
constexpr Font kPrimaryFont{13, QFont::DemiBold};

ZVRGB faded(const ZVRGB& color, double opacity) {
    return ZVRGB(color.hex, opacity);
}

} // namespace

PrimaryButton::PrimaryButton(LiveText title, Action action, QWidget* parent)
    : Button(std::move(action), parent), title_(std::move(title)) {
    followName(title_);
    follow([this] { return title_(); });
}

QSize PrimaryButton::sizeHint() const {
    return {kPrimaryFont.width(title_()) + 40, kPrimaryFont.lineHeight() + 16};
}

void PrimaryButton::paint(QPainter& painter) {
    const bool enabled = isEnabled();
    const ZVRGB fill = enabled ? faded(C::copper, isDown() ? 0.8 : 1) : C::control;
    paintPlate(painter, bounds(), {7, fill});
    painter.setFont(kPrimaryFont);
    painter.setPen(QColor(enabled ? C::ink : C::disabled));
    painter.drawText(bounds(), Qt::AlignCenter, title_());
}

SecondaryButton::SecondaryButton(LiveText title, Action action, QWidget* parent)
    : Button(std::move(action), parent), title_(std::move(title)) {
    followName(title_);
    follow([this] { return title_(); });
}

QSize SecondaryButton::sizeHint() const {
    return {kButtonFont.width(title_()) + 36, kButtonFont.lineHeight() + 14};
}

void SecondaryButton::paint(QPainter& painter) {
    paintPlate(painter, bounds(), {7, faded(C::control, isDown() ? 0.7 : 1), C::stroke});
    painter.setFont(kButtonFont);
    painter.setPen(QColor(isEnabled() ? C::text : C::disabled));
    painter.drawText(bounds(), Qt::AlignCenter, title_());
}

Segments::Segments(int count, Live<double> lit, int height, int gap, double radius, QWidget* parent)
    : View(parent), count_(count), lit_(std::move(lit)), gap_(gap), radius_(radius) {
    setFixedHeight(height);
    setMinimumWidth(count * (gap + 1));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    follow([this] { return lit_(); });
    setAccessibility({.hidden = true});
}

void Segments::paint(QPainter& painter) {
    const double lit = lit_();
    const double width = (bounds().width() - gap_ * (count_ - 1)) / count_;
    for (int i = 0; i < count_; ++i) {
        const QRectF segment(i * (width + gap_), 0, width, bounds().height());
        paintPlate(painter, segment, {radius_, lit * count_ > i ? C::green : C::segOff});
    }
}

QWidget* title(const LiveText& title, const LiveText& sub) {
    auto* heading = new WrappingText(title, {22, QFont::DemiBold}, C::text);
    auto* below = new WrappingText(sub, {13}, C::dim);
    return zv::box(column({.spacing = 6}, {heading, below}));
}

QWidget* box(QLayout* content) {
    return new Panel(Plate{10, C::card, C::stroke}, content);
}

QWidget* row(const LiveText& label, const std::vector<LayoutItem>& content) {
    std::vector<LayoutItem> items{(new Label(label, {13}, C::dim))->fixed(), stretch(12)};
    items.insert(items.end(), content.begin(), content.end());
    return new Panel(Plate{10, C::card, C::stroke}, zv::row({.spacing = 8, .padding = pad(16, 10)}, items));
}

QWidget* popup(const LiveText& value, std::function<MenuEntries()> options, const Live<bool>& enabled,
               const LiveText& label) {
    auto* face = new Label(value, {13}, [enabled] { return enabled() ? C::text : C::quiet; });
    face->setMinimumWidth(40);
    auto* chevron = new SymbolView(QStringLiteral("chevron.up.chevron.down"), {9, QFont::DemiBold}, C::dim);
    auto* button = new Button(Plate{6, C::control, C::stroke},
                              zv::row({.spacing = 10, .padding = pad(10, 5)}, {grow(face), chevron}), {});
    button->followName(label);
    button->setAction([button, options, enabled] {
        if (!enabled() || environmentOf(button).zvStaticRendering) return;
        const MenuEntries entries = options();
        if (entries.empty()) return;
        openMenu(button, [&entries](QMenu* menu) {
            for (const auto& [title, act] : entries) addMenuItem(menu, title, act);
        });
    });
    return button;
}

Button* choice(const Live<bool>& selected, const QString& icon, const LiveText& title, const LiveText& sub, bool top,
               Action act) {
    auto* symbol = new SymbolView(icon, {24, QFont::Light}, [selected] { return selected() ? C::copperText : C::dim; });
    symbol->setFixedSize(34, 34);
    auto* heading = new Label(title, Font{14}, C::text);
    observe(heading, [heading, selected] { heading->setTextFont({14, selected() ? QFont::DemiBold : QFont::Normal}); });
    auto* below = new WrappingText(sub, {12}, [selected] { return selected() ? C::warm : C::dim; });
    auto* words = column({.spacing = top ? 3 : 2}, {heading, below});
    // The words take their cell whole, so that a long subtitle can wrap and make the tile taller.
    auto* content =
        zv::row({.spacing = 14, .padding = pad(16)}, {top ? aligned(symbol, Qt::AlignTop) : symbol, grow(words)});
    auto* tile = new Button(
        [selected] { return selected() ? Plate{10, C::pick, C::copper, 1.5} : Plate{10, C::card, C::stroke}; }, content,
        std::move(act));
    tile->followName(title);
    tile->setSelected(selected);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return tile;
}

Button* textButton(const LiveText& title, const Font& font, const ZVRGB& color, Action act, int padding) {
    auto* label = (new Label(title, font, color))->fixed();
    auto* button = new Button(Plate{}, zv::row({.padding = pad(padding, 0)}, {label}), std::move(act));
    button->followName(title);
    return button;
}

QWidget* dot(const ZVRGB& color, int side) {
    return new Canvas({side, side}, [color](QPainter& painter, const QRectF& bounds) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(color));
        painter.drawEllipse(bounds);
    });
}

} // namespace zv::setup
