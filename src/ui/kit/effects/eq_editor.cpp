#include "ui/kit/effects/eq_editor.h"

#include "ui/kit/controls/toggles.h"
#include "ui/kit/design/label.h"
#include "ui/kit/effects/eq_band_card.h"
#include "ui/kit/effects/eq_plot.h"
#include "ui/kit/effects/fx_controls.h"

namespace zv {
namespace {

constexpr int kMargin = 16;

QLayout* header(ZVEQModel& model, const Live<ZVEQStrings>& strings, bool hasAnalyzer) {
    std::vector<LayoutItem> items{
        grow(new Label(fieldOf(strings, &ZVEQStrings::title), ZVFont::bodyStrong, ZVVantrell::text))};
    if (hasAnalyzer) {
        const LiveText title = fieldOf(strings, &ZVEQStrings::analyzer);
        auto* toggle = new ZVVantrellSwitch(title, bindTo(model.showsAnalyzer));
        toggle->followHelp(fieldOf(strings, &ZVEQStrings::helpAnalyzer));
        items.insert(items.end(), {new Label(title, ZVFont::small, ZVVantrell::textDim), toggle});
    }
    return row({.spacing = 8, .padding = pad(kMargin, 0)}, items);
}

/// The grid, the analyzer and the plot, back to front.
QWidget* display(ZVEQModel& model, const Live<ZVEQStrings>& strings, QWidget* analyzer, EQPlot* plot) {
    auto* grid = new Canvas(model.axes.size, [axes = model.axes, strings](QPainter& painter, const QRectF&) {
        paintEQGrid(painter, axes, strings());
    });
    grid->setAccessibility({});
    grid->follow(strings);
    if (analyzer) {
        analyzer->setParent(grid);
        analyzer->setGeometry(model.axes.plot.toRect());
        shownWhen(model.showsAnalyzer, analyzer);
    }
    plot->setParent(grid);
    return grid;
}

QLayout* bandCards(const std::shared_ptr<ZVEQModel>& model, const Live<ZVMixStrings>& strings) {
    std::vector<LayoutItem> cards;
    cards.reserve(std::size(kAllEQBands));
    for (const ZVEQBand band : kAllEQBands) cards.emplace_back(new EQBandCard(band, model, strings));
    return row({.spacing = 4}, cards);
}

} // namespace

ZVEQEditor::ZVEQEditor(const std::shared_ptr<ZVEQModel>& model, const Live<ZVMixStrings>& strings, QWidget* analyzer,
                       QWidget* parent)
    : View(parent), plot_(new EQPlot(model, fieldOf(strings, &ZVMixStrings::eq))) {
    const Live<ZVEQStrings> texts = fieldOf(strings, &ZVMixStrings::eq);
    QLayout* figures =
        column({.spacing = 12, .padding = {kMargin, 2, kMargin, 0}},
               {bandCards(model, strings), blockDefaultsRow(ZVMixGroup::eq, model->parameters, strings)});
    setLayout(column({.padding = pad(0, 14)},
                     {header(*model, texts, analyzer != nullptr), display(*model, texts, analyzer, plot_), figures}));
    setFixedWidth(model->axes.size.width());
    followName(fieldOf(texts, &ZVEQStrings::title));
}

} // namespace zv
