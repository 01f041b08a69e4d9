#include "ui/kit/settings/settings_status.h"

#include "runtime/text.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/settings_layout.h"

namespace zv {
namespace {

using Case = ZVSettingsStatus::Kind::Case;

constexpr int kStatusPadding = 10;
constexpr int kLowestStatus = 32;
constexpr QSize kAvatarSize(44, 44);

struct StatusLook {
    ZVRGB dot;
    ZVRGB text;
};

StatusLook lookOf(Case which) {
    if (which == Case::ok) return {ZVVantrell::ok, ZVSettingsColor::statusText};
    if (which == Case::lost || which == Case::warn) return {ZVVantrell::amber, ZVVantrell::amber};
    return {ZVSettingsColor::none, ZVVantrell::textDim};
}

/// Makes `view` one element that reads as `text`.
void readAs(View* view, LiveText text) {
    view->setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    view->followName(std::move(text));
}

Canvas::Paint badge(const LiveText& initial) {
    return [initial](QPainter& painter, const QRectF& box) {
        paintPlate(painter, box, {kCapsule, ZVSettingsColor::control, ZVSettingsColor::controlLine});
        paintText(painter, box, initial(), Font{18, QFont::Light}, ZVSettingsColor::keyText);
    };
}

} // namespace

ZVSettingsStatus::ZVSettingsStatus(const Live<Kind>& kind, Action retry, QWidget* parent) : View(parent) {
    const auto is = [kind](Case which) { return [kind, which] { return kind().which == which; }; };
    auto* dot = new Canvas(QSize(ZVSize::dot, ZVSize::dot), [kind](QPainter& painter, const QRectF& box) {
        fillShape(painter, {box, kCapsule}, lookOf(kind().which).dot);
    });
    dot->follow(kind);
    auto* lock = new SymbolView("lock", ZVFont::label, ZVVantrell::textDim);
    auto* text =
        new WrappingText([kind] { return kind().text; }, ZVFont::small, [kind] { return lookOf(kind().which).text; });
    auto* button = new ZVSettingsButton({.title = [kind] { return kind().retryTitle; },
                                         .action = std::move(retry),
                                         .enabled = [kind] { return !kind().searching; }});

    QBoxLayout* line = row({.spacing = 8, .padding = {0, kStatusPadding, 0, 0}},
                           {shownWhen(std::not_fn(is(Case::locked)), dot), shownWhen(is(Case::locked), lock),
                            grow(text), shownWhen(is(Case::lost), button)});
    line->addStrut(kLowestStatus - kStatusPadding);
    setLayout(line);
    followName([kind] { return kind().text; });
}

void ZVSettingsStatus::paint(QPainter& painter) {
    painter.fillRect(0, 0, width(), 1, ZVSettingsColor::cardLine.color());
}

ZVApplyMark::ZVApplyMark(const Live<std::optional<State>>& state, const LiveText& text, QWidget* parent)
    : View(parent) {
    const auto is = [state](State wanted) { return [state, wanted] { return state() == wanted; }; };
    auto* check = new SymbolView("checkmark", Font{10, QFont::Bold}, ZVVantrell::ok);
    auto* triangle = new SymbolView("exclamationmark.triangle.fill", font, ZVVantrell::amber);
    auto* words = (new Label(text, font, ZVVantrell::textDim))->fixed();
    setLayout(row({.spacing = 4}, {shownWhen(is(State::applied), check), shownWhen(is(State::failed), triangle),
                                   shownWhen(std::not_fn(is(State::failed)), words)}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    readAs(this, text);
    shownWhen([state] { return state().has_value(); }, this);
}

ZVSettingsNow::ZVSettingsNow(const LiveText& label, const LiveText& value, const Live<bool>& running, QWidget* parent)
    : View(parent) {
    const auto color = [running] { return running() ? ZVSettingsColor::statusText : ZVVantrell::textDim; };
    auto* name = (new Label(label, ZVFont::small, ZVVantrell::textDim))->fixed();
    setLayout(row({.spacing = 10, .padding = pad(16, 0)},
                  {aligned(name, Qt::AlignTop), grow(new WrappingText(value, ZVFont::small.numbers(), color))}));
    readAs(this, [label, value] { return label() + ", " + value(); });
}

ZVSettingsWarnBox::ZVSettingsWarnBox(const LiveText& text, QWidget* parent)
    : Panel(Plate{6, ZVVantrell::amber.opacity(0.14), ZVVantrell::amber.opacity(0.6)}, nullptr, parent) {
    auto* triangle = new SymbolView("exclamationmark.triangle", ZVFont::small, ZVVantrell::amber);
    auto* words = (new WrappingText(text, ZVFont::body, ZVVantrell::amber))->spaceLines(2);
    setLayout(row({.spacing = 8, .padding = pad(12, 9)}, {column({}, {space(1), triangle, stretch()}), grow(words)}));
    readAs(this, text);
}

ZVSettingsAvatar::ZVSettingsAvatar(const LiveText& initial, QWidget* parent)
    : Canvas(kAvatarSize, badge(initial), parent) {
    follow(initial);
}

QString ZVSettingsAvatar::initial(const QString& name) {
    const QString trimmed = trimSpaces(name);
    return trimmed.isEmpty() ? "?" : graphemePrefix(trimmed, 1).toUpper();
}

} // namespace zv
