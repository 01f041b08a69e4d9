#include "ui/kit/effects/fx_controls.h"

#include "ui/kit/controls/plate_button.h"
#include "ui/kit/design/control_laws.h"
#include "ui/kit/design/scroll_catcher.h"
#include "ui/kit/effects/fx_text.h"

namespace zv {
namespace {

/// A notch of the wheel moves a field by 1 % of its range.
constexpr double kScrollPointsPerRange = 800;

Button* rowButton(const LiveText& title, LiveText help, const PlateButton::Look& look, Action action) {
    auto* button = new PlateButton(title, look, std::move(action));
    button->followHelp(std::move(help));
    return button;
}

std::vector<LayoutItem> ownDefaultsButtons(ZVMixGroup group, const SharedFxParameters& parameters,
                                           const Live<bool>& moved) {
    using Strings = ZVBlockDefaultsStrings;
    if (!parameters->defaults()) return {};
    const ZVBlockDefaults& defaults = *parameters->defaults();
    Button* set = rowButton(fieldOf(defaults.strings, &Strings::set), fieldOf(defaults.strings, &Strings::helpSet), {},
                            [parameters, group] {
                                parameters->flush(); // The host saves the values that it has.
                                callHost(parameters->defaults()->set, allKeys(group));
                            });
    Button* revert =
        rowButton(fieldOf(defaults.strings, &Strings::revert), fieldOf(defaults.strings, &Strings::helpRevert),
                  {.plate = {}, .ink = ZVVantrell::textDim},
                  [parameters, group] { callHost(parameters->defaults()->revert, allKeys(group)); });
    return {enabledWhen(moved, set),
            shownWhen([parameters, group] { return parameters->hasOwnDefaults(group); }, revert)};
}

} // namespace

FxValueField::FxValueField(const SharedFxParameters& parameters, const QString& key, const LiveText& label,
                           const Live<ZVMixStrings>& strings, int width, QWidget* parent)
    : ValueField(label, width, parent) {
    const LiveText shown = fxValueTextOf(parameters, key, strings);
    bind({shown, [=](const QString& typed) {
              if (typed == shown()) return; // The text is rounded, and the value need not be.
              const std::optional<double> position = parseFxValue(FxLaw::of(key), typed, strings());
              if (position) parameters->set(key, *position);
              parameters->flush();
          }});
    zvOnScroll(this, [parameters, key](double amount) {
        parameters->set(key, clampUnit(parameters->value(key) + amount / kScrollPointsPerRange));
    });
    followHelp([label, strings] { return label() + '\n' + strings().helpValue; });
    enabledWhen(availabilityOf(parameters, key), this);
}

LiveText fxValueTextOf(const SharedFxParameters& parameters, const QString& key, const Live<ZVMixStrings>& strings) {
    return [=] { return fxValueText(FxLaw::of(key), parameters->value(key), strings()); };
}

QLayout* blockDefaultsRow(ZVMixGroup group, const SharedFxParameters& parameters, const Live<ZVMixStrings>& strings) {
    const Live<bool> moved = [parameters, group] { return !parameters->isAtDefaults(group); };
    Button* reset = rowButton([strings] { return strings().eq.reset; }, [strings] { return strings().eq.helpReset; },
                              {.symbol = "arrow.counterclockwise"}, [parameters, group] { parameters->reset(group); });
    std::vector<LayoutItem> items = ownDefaultsButtons(group, parameters, moved);
    items.push_back(stretch());
    items.emplace_back(enabledWhen(moved, reset));
    return row({.spacing = 6}, items);
}

} // namespace zv
