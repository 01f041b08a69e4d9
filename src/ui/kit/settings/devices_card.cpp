#include "ui/kit/settings/devices_card.h"

#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/settings_choices.h"

namespace zv {
namespace {

using Card = ZVSettingsDevicesCard;

constexpr int kPopupWidth = 260;

constexpr Plate kApplyPending{7, ZVVantrell::selection};
constexpr Plate kApplyClean{7, ZVSettingsColor::control, ZVSettingsColor::controlLine};
constexpr ZVRGB kCaptionPending{0xFFF3E8};
constexpr ZVRGB kCaptionClean{0x7C7369};

QWidget* applyButton(const ZVSettingsApplyBar::Options& options) {
    const Live<bool> clean = options.clean;
    auto* caption =
        new Label(options.applyTitle, ZVFont::body, [clean] { return clean() ? kCaptionClean : kCaptionPending; });
    auto* button = new Button([clean] { return clean() ? kApplyClean : kApplyPending; },
                              row({.padding = pad(14, 0)}, {caption->fixed()}), options.apply);
    button->followName(options.applyTitle);
    dimWhenDisabled(button);
    return sized(-1, ZVSettingsMetrics::controlHeight, button);
}

QWidget* deviceRow(const LiveText& label, const Live<Card::Pop>& pop, const Card::PickDevice& pick,
                   const Live<bool>& enabled) {
    auto* popup = new ZVSettingsPopup<Card::DeviceID>({
        .label = label,
        .value = [pop] { return pop().value; },
        .options = [pop] { return pop().options; },
        .pick = pick,
        .width = kPopupWidth,
        .enabled = [pop, enabled] { return enabled() && !pop().options.empty(); },
        .warn = [pop] { return pop().warn; },
    });
    return new ZVSettingsRow(label, {popup});
}

QWidget* talkbackRow(const Card::Options& options) {
    const auto talk = options.talk;
    return shownWhen([talk] { return talk().has_value(); },
                     deviceRow(
                         options.strings.talkback, [talk] { return talk().value_or(Card::Pop()); }, options.pickTalk,
                         options.enabled));
}

QWidget* bufferRow(const Card::Options& options) {
    const auto samples = options.strings.samples;
    const auto entries = [samples, sizes = options.sizes] {
        ZVSettingsPopup<int>::Entries titled;
        for (const int size : sizes()) titled.emplace_back(size, samples(size));
        return titled;
    };
    auto* popup = new ZVSettingsPopup<int>({
        .label = options.strings.buffer,
        .value = [samples, buffer = options.buffer] { return samples(buffer()); },
        .options = entries,
        .pick = options.pickBuffer,
        .width = kPopupWidth,
        .enabled = options.enabled,
    });
    return new ZVSettingsRow(options.strings.buffer, {popup});
}

std::vector<LayoutItem> cardContent(const Card::Options& options) {
    const ZVDevicesStrings& texts = options.strings;
    return {
        deviceRow(texts.output, options.out, options.pickOut, options.enabled),
        deviceRow(texts.input, options.inp, options.pickIn, options.enabled),
        talkbackRow(options),
        bufferRow(options),
        new ZVSettingsRow(texts.latency, {new Label(options.latency, ZVFont::body.numbers(), ZVVantrell::text)}),
        new ZVSettingsApplyBar(
            {options.hint, texts.revert, texts.apply, options.clean, options.enabled, options.revert, options.apply}),
    };
}

} // namespace

ZVSettingsApplyBar::ZVSettingsApplyBar(const Options& options, QWidget* parent) : View(parent) {
    const Live<bool> pending = [enabled = options.enabled, clean = options.clean] { return enabled() && !clean(); };
    auto* hint = new WrappingText(options.hint, ZVFont::small, ZVSettingsColor::hint);
    auto* revert = new ZVSettingsButton({.title = options.revertTitle, .action = options.revert, .enabled = pending});
    setLayout(column({.spacing = 12},
                     {horizontalRule(ZVSettingsColor::cardLine),
                      row({.spacing = 12}, {grow(hint), revert, enabledWhen(pending, applyButton(options))})}));
}

ZVSettingsDevicesCard::ZVSettingsDevicesCard(const Options& options, QWidget* parent)
    : ZVSettingsCard({.title = options.strings.devices}, cardContent(options), parent) {}

} // namespace zv
