#include "ui/kit/effects/mix_fx_row.h"

#include "ui/kit/controls/buttons.h"
#include "ui/kit/controls/dial_knob.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/popover.h"
#include "ui/kit/effects/eq_editor.h"
#include "ui/kit/effects/fx_detail.h"
#include "ui/kit/meters/analyzer_layer.h"

namespace zv {
namespace {

using Options = ZVMixFxRow::Options;

/// The place of one block. A click on it beside its dial opens the block, like one on its name.
class BlockCell : public Button {
public:
    BlockCell(QWidget* content, QWidget* marker, Action toggle) : Button(std::move(toggle)) {
        std::vector<LayoutItem> parts{aligned(content, Qt::AlignHCenter | Qt::AlignTop)};
        if (marker) parts.push_back(aligned(box(row({.padding = pad(6, 2)}, {marker})), Qt::AlignTop | Qt::AlignRight));
        setLayout(layers(parts));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
    }

    Accessibility accessibility() override { return {}; }
};

/// The EQ's curve in small, as high as the dials beside it.
QWidget* eqThumbnail(const std::shared_ptr<ZVEQModel>& model, const Live<int>& knobSize) {
    auto* thumbnail = new Canvas({}, [model](QPainter& painter, const QRectF& bounds) {
        const QRectF screen = bounds.adjusted(0, 3, 0, -3);
        const ZVEQAxes axes{.plot = screen.adjusted(1, 2, -1, -2)};
        const QPainterPath curve = axes.curve(eqFilters(*model->parameters), model->sampleRate());
        paintPlate(painter, screen, {7, ZVVantrell::well, ZVVantrell::field});
        painter.setClipPath(Shape{screen, 7}.inset(1).path());
        strokeLine(painter, polyline({{screen.left(), axes.y(0)}, {screen.right(), axes.y(0)}}), ZVVantrell::field, 1);
        painter.fillPath(axes.area(curve), ZVVantrell::copper.opacity(0.25).color());
        strokeLine(painter, curve, ZVVantrell::copper, 1.6);
    });
    thumbnail->follow([model] { return eqFilters(*model->parameters); }, model->sampleRate);
    observe(thumbnail, [thumbnail, knobSize] { thumbnail->setFixedSize(knobSize() * 3 / 2, knobSize()); });
    return thumbnail;
}

Binding<bool> openingOf(ZVMixGroup group, const Binding<std::optional<ZVMixGroup>>& open) {
    const auto isOpen = [group, open] { return open.get && open.get() == group; };
    return {isOpen, [group, open, isOpen](bool wanted) {
                // A pop-over that closes because another block opened must leave that one open.
                if (wanted != isOpen()) callHost(open.set, wanted ? std::optional(group) : std::nullopt);
            }};
}

QWidget* blockFace(ZVMixGroup group, const Options& options, const std::shared_ptr<ZVEQModel>& model,
                   const Live<bool>& isOpen, const Action& toggle) {
    const LiveText name = [group, strings = options.strings] { return strings().name(group); };
    const LiveText help = fieldOf(options.strings, &ZVMixStrings::helpOpen);
    if (group == ZVMixGroup::eq) {
        return box(column({.spacing = 6, .align = Qt::AlignHCenter},
                          {eqThumbnail(model, options.knobSize), new ZVNameButton(name, isOpen, help, toggle)}));
    }
    const SharedFxParameters& parameters = model->parameters;
    const QString level = allKeys(group).first();
    return enabledWhen(availabilityOf(parameters, level),
                       new ZVDialKnob(name, bindParameter(parameters, level),
                                      {.size = options.knobSize,
                                       .onEditing = [parameters](bool) { parameters->flush(); },
                                       .onLabel = toggle,
                                       .labelOpen = isOpen,
                                       .labelHelp = help,
                                       .ring = group == ZVMixGroup::comp ? options.reduction : nullptr,
                                       .clock = options.clock}));
}

QWidget* blockPanel(ZVMixGroup group, const Options& options, const std::shared_ptr<ZVEQModel>& model) {
    if (group != ZVMixGroup::eq) {
        return new FxDetail(group, model->parameters, options.strings,
                            group == ZVMixGroup::comp ? options.reduction : nullptr);
    }
    const bool hasAnalyzer = options.spectrum && options.spectrum->supported();
    return new ZVEQEditor(model, options.strings, hasAnalyzer ? new ZVAnalyzerLayer(options.spectrum) : nullptr);
}

} // namespace

ZVMixFxRow::ZVMixFxRow(const Options& options, QWidget* parent) : View(parent) {
    const auto parameters = std::make_shared<FxParameters>(options.values, options.write, *options.clock,
                                                           options.available, options.defaults);
    const auto model = std::make_shared<ZVEQModel>(parameters, options.sampleRate);

    std::vector<LayoutItem> cells;
    for (const ZVMixGroup group : kAllMixGroups) {
        const Binding<bool> open = openingOf(group, options.open);
        const Action toggle = [open] { open.set(!open.get()); };
        auto* cell = new BlockCell(blockFace(group, options, model, open.get, toggle),
                                   options.marker ? options.marker(group) : nullptr, toggle);
        Popover::attach(cell, open, [group, options, model] { return blockPanel(group, options, model); });
        cells.push_back(grow(cell));
    }
    setLayout(row({.spacing = 4}, cells));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace zv
