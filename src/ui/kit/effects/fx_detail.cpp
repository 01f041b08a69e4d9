#include "ui/kit/effects/fx_detail.h"

#include "ui/kit/controls/dial_knob.h"
#include "ui/kit/controls/segments.h"
#include "ui/kit/design/label.h"
#include "ui/kit/effects/fx_controls.h"

namespace zv {
namespace {

using Strings = ZVMixStrings;
using Text = QString Strings::*;

constexpr int kWidth = 444;
constexpr int kDialSize = 52;
constexpr int kFieldWidth = 68;

struct Dial {
    QString key;
    Text name;
};

struct Block {
    Text title;
    std::vector<Dial> dials;
    QString typeKey = {};
    std::vector<Text> types = {}; ///< In the order of the parameter's options.
};

Block blockOf(ZVMixGroup group) {
    if (group == ZVMixGroup::reverb) {
        return {.title = &Strings::reverb,
                .dials = {{"reverb", &Strings::level},
                          {"rv_decay", &Strings::decay},
                          {"rv_pre", &Strings::preDelay},
                          {"rv_lo", &Strings::lowCut},
                          {"rv_hi", &Strings::damping}},
                .typeKey = "rv_type",
                .types = {&Strings::room, &Strings::hall}};
    }
    if (group == ZVMixGroup::delay) {
        return {.title = &Strings::delay,
                .dials = {{"delay", &Strings::level},
                          {"dl_fb", &Strings::feedback},
                          {"dl_lo", &Strings::lowCut},
                          {"dl_hi", &Strings::highCut},
                          {"dl_rv", &Strings::toReverb}},
                .typeKey = "dl_type",
                .types = {&Strings::quarter, &Strings::eighth, &Strings::dotted, &Strings::pingPong}};
    }
    return {.title = &Strings::compressor,
            .dials = {{"comp", &Strings::amount},
                      {"cp_ratio", &Strings::ratio},
                      {"cp_att", &Strings::attack},
                      {"cp_rel", &Strings::release},
                      {"cp_mk", &Strings::makeUp}}};
}

QWidget* typeChooser(const Block& block, const SharedFxParameters& parameters, const Live<Strings>& strings) {
    if (block.types.empty()) return nullptr;
    std::vector<Choice<int>> choices;
    choices.reserve(block.types.size());
    for (const Text type : block.types) choices.push_back({static_cast<int>(choices.size()), fieldOf(strings, type)});
    return enabledWhen(availabilityOf(parameters, block.typeKey),
                       new ZVModeSegment<int>(bindOption(parameters, block.typeKey), choices));
}

QWidget* dialWithField(const Dial& dial, const SharedFxParameters& parameters, const Live<Strings>& strings,
                       ZVMixReduction* ring) {
    const LiveText name = fieldOf(strings, dial.name);
    auto* knob = new ZVDialKnob(name, bindParameter(parameters, dial.key),
                                {.size = kDialSize,
                                 .onEditing = [parameters](bool) { parameters->flush(); },
                                 .ring = ring,
                                 .valueText = fxValueTextOf(parameters, dial.key, strings)});
    View* cell = box(column({.spacing = 6, .align = Qt::AlignHCenter},
                            {enabledWhen(availabilityOf(parameters, dial.key), knob),
                             new FxValueField(parameters, dial.key, name, strings, kFieldWidth)}));
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return cell;
}

} // namespace

FxDetail::FxDetail(ZVMixGroup group, const SharedFxParameters& parameters, const Live<ZVMixStrings>& strings,
                   ZVMixReduction* ring, QWidget* parent)
    : View(parent) {
    const Block block = blockOf(group);
    const LiveText title = fieldOf(strings, block.title);
    std::vector<LayoutItem> dials;
    dials.reserve(block.dials.size());
    for (const Dial& dial : block.dials)
        dials.push_back(grow(dialWithField(dial, parameters, strings, dials.empty() ? ring : nullptr)));

    constexpr int kHeaderHeight = 34;
    View* header = box(row({.spacing = 12}, {grow(new Label(title, ZVFont::bodyStrong, ZVVantrell::text)),
                                             typeChooser(block, parameters, strings)}));
    auto* plate = new Panel(Plate{10, ZVVantrell::strip, ZVVantrell::line}, row({.padding = pad(6, 12)}, dials));
    setLayout(column({.padding = {16, 8, 16, 14}}, {sized(-1, kHeaderHeight, header), space(6), plate, space(12),
                                                    blockDefaultsRow(group, parameters, strings)}));
    setFixedWidth(kWidth);
    followName(title);
}

} // namespace zv
