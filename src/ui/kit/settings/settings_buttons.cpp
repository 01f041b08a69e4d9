#include "ui/kit/settings/settings_buttons.h"

#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_metrics.h"

namespace zv {
namespace {

constexpr double kFaceRadius = 6;
constexpr QSize kSwitchSize(36, 20);
constexpr double kSwitchKnob = 16;
constexpr int kCheckSide = 14;
constexpr QSize kSmallestKeyField(120, 26);

/// A face whose border turns copper while `lit`.
Live<Plate> face(const ZVRGB& fill, const Live<bool>& lit) {
    return [fill, lit] { return Plate{kFaceRadius, fill, lit() ? ZVVantrell::copper : ZVSettingsColor::controlLine}; };
}

QLayout* buttonContent(const ZVSettingsButton::Options& options) {
    QWidget* symbol =
        options.symbol.isEmpty() ? nullptr : new SymbolView(options.symbol, ZVFont::label, ZVVantrell::text);
    auto* title = new Label(options.title, ZVFont::body, ZVVantrell::text);
    return row({.spacing = 8, .padding = pad(12, 0)}, {symbol, title->fixed()});
}

QLayout* keyFieldContent(const ZVKeyField::Options& options) {
    const auto color = [recording = options.recording] {
        return recording() ? ZVSettingsColor::keyText : ZVVantrell::text;
    };
    return row({.padding = pad(12, 0)},
               {(new Label(options.text, ZVFont::small.numbers(), color))->aligned(Qt::AlignHCenter)});
}

} // namespace

ZVSettingsButton::ZVSettingsButton(const Options& options, QWidget* parent)
    : Button(face(ZVSettingsColor::control, options.active), buttonContent(options), options.action, parent) {
    setFixedHeight(ZVSettingsMetrics::controlHeight);
    followName(options.title);
    dimWhenDisabled(enabledWhen(options.enabled, this));
}

ZVSettingsSwitch::ZVSettingsSwitch(LiveText label, Binding<bool> isOn, Live<bool> enabled, QWidget* parent)
    : Toggle(std::move(label), std::move(isOn), parent) {
    setFixedSize(kSwitchSize);
    dimWhenDisabled(enabledWhen(std::move(enabled), this));
}

void ZVSettingsSwitch::paint(QPainter& painter) {
    const double endRadius = height() / 2.0;
    const QPointF knob(isOn() ? width() - endRadius : endRadius, endRadius);
    fillShape(painter, {bounds(), kCapsule}, pressedFill(isOn() ? ZVVantrell::selection : ZVSettingsColor::switchOff));
    fillShape(painter, Shape::circle(knob, kSwitchKnob), ZVVantrell::text);
}

ZVSettingsCheck::ZVSettingsCheck(const LiveText& label, Binding<bool> isOn, Live<bool> enabled, bool showsLabel,
                                 QWidget* parent)
    : Toggle(label, std::move(isOn), parent) {
    if (showsLabel) {
        setLayout(row({}, {space(kCheckSide + 8), (new Label(label, ZVFont::body, ZVVantrell::text))->fixed()}));
    } else {
        setFixedSize(kCheckSide, kCheckSide);
    }
    dimWhenDisabled(enabledWhen(std::move(enabled), this));
}

void ZVSettingsCheck::paint(QPainter& painter) {
    constexpr ZVRGB kMark{0x1C1613};
    const int top = (height() - kCheckSide) / 2; // a whole pixel, so that the square's edges stay sharp
    const QRectF square(0, top, kCheckSide, kCheckSide);
    const ZVRGB fill = isOn() ? ZVVantrell::copper : ZVSettingsColor::control;
    paintPlate(painter, square, {3, pressedFill(fill), isOn() ? ZVVantrell::copper : ZVSettingsColor::controlLine});
    if (isOn()) paintSymbol(painter, square, "checkmark", 9, kMark, QFont::Bold);
}

ZVKeyField::ZVKeyField(const Options& options, QWidget* parent)
    : Button(face(ZVSettingsColor::field, options.recording), keyFieldContent(options), options.action, parent),
      text_(options.text) {
    setMinimumSize(kSmallestKeyField);
    followName(options.label);
    dimWhenDisabled(enabledWhen(options.enabled, this));
}

Accessibility ZVKeyField::accessibility() {
    Accessibility facts = Button::accessibility();
    facts.value = text_();
    return facts;
}

QString ZVKeyText::modifiers(Qt::KeyboardModifiers flags) {
    constexpr std::pair<Qt::KeyboardModifier, char16_t> kGlyphs[] = {
        {Qt::MetaModifier, u'⌃'}, {Qt::AltModifier, u'⌥'}, {Qt::ShiftModifier, u'⇧'}, {Qt::ControlModifier, u'⌘'}};
    QString text;
    for (const auto& [flag, glyph] : kGlyphs) {
        if (flags.testFlag(flag)) text += glyph;
    }
    return text;
}

} // namespace zv
