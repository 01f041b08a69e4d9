#include "ui/kit/effects/eq_band_card.h"

#include "ui/kit/controls/toggles.h"
#include "ui/kit/design/label.h"
#include "ui/kit/effects/fx_controls.h"
#include "ui/kit/effects/fx_law.h"

namespace zv {
namespace {

constexpr int kPadding = 6;
constexpr int kGap = 4;
constexpr int kRowHeight = 22;
constexpr int kInnerWidth = EQBandCard::kWidth - 2 * kPadding;
constexpr int kGainWidth = 66;
constexpr int kSideWidth = kInnerWidth - kGainWidth - kGap;
constexpr double kUsualLowCutHz = 80;

Live<Plate> cardPlate(ZVEQBand band, const std::shared_ptr<ZVEQModel>& model) {
    return [band, model] {
        return Plate{9, ZVVantrell::strip, model->selected() == band ? colorOf(band).opacity(0.6) : ZVVantrell::line};
    };
}

QWidget* bandNumber(ZVEQBand band) {
    return new Canvas({14, 14}, [band](QPainter& painter, const QRectF& bounds) {
        fillShape(painter, {bounds, kCapsule}, colorOf(band));
        paintText(painter, bounds, QString::number(static_cast<int>(band) + 1), Font{9, QFont::Bold},
                  ZVVantrell::onCopper);
    });
}

/// Chooses a filter's shape, which it shows as that filter's curve.
class ShapeButton : public Button {
public:
    ShapeButton(EQFilter::Kind kind, Action choose) : Button(std::move(choose)), kind_(kind) {
        setFixedSize(kSideWidth / 2 - 1, kRowHeight);
    }

protected:
    Shape focusShape() const override { return {bounds(), 6}; }

    void paint(QPainter& painter) override {
        fillShape(painter, focusShape(), pressedFill(isSelected() ? ZVVantrell::selection : ZVVantrell::card));
        const ZVEQAxes axes{.plot = QRectF(4, 5, width() - 8, 20)};
        const EQFilter sample{kind_, 630, 12, kind_ == EQFilter::Kind::bell ? 0.4 : 0.45};
        strokeLine(painter, axes.curve({sample}, 192000), isSelected() ? ZVVantrell::onSelection : ZVVantrell::textDim,
                   1.3);
    }

private:
    EQFilter::Kind kind_;
};

} // namespace

EQBandCard::EQBandCard(ZVEQBand band, const std::shared_ptr<ZVEQModel>& model, const Live<ZVMixStrings>& strings,
                       QWidget* parent)
    : Panel(cardPlate(band, model), nullptr, parent),
      band_(band),
      model_(model),
      strings_(strings),
      name_([band, strings] { return nameOf(band, strings().eq); }) {
    auto* title = new Label(name_, Font{12, QFont::Medium}, ZVVantrell::text);
    QWidget* frequency = field(ZVEQField::freq, &ZVEQStrings::helpFreq, kGainWidth);
    QLayout* upper = nullptr;
    QLayout* lower = nullptr;
    if (band == ZVEQBand::lowCut) {
        auto* slope = new Label([strings] { return strings().eq.slope; }, ZVFont::caption, ZVVantrell::quiet);
        upper = row({.spacing = kGap}, {frequency, stretch(), lowCutSwitch()});
        lower = row({}, {sized(kGainWidth, kRowHeight, slope->aligned(Qt::AlignHCenter)), stretch()});
    } else {
        upper = row({.spacing = kGap}, {frequency, shapeChooser(), stretch()});
        lower = row({.spacing = kGap}, {field(ZVEQField::gain, &ZVEQStrings::helpGain, kGainWidth),
                                        field(ZVEQField::q, &ZVEQStrings::helpQ, kSideWidth)});
    }
    setLayout(column({.spacing = kGap, .padding = pad(kPadding)},
                     {row({.spacing = 6, .padding = pad(2)}, {bandNumber(band), grow(title)}), upper, lower}));
    setFixedWidth(kWidth);
    followName(name_);
}

void EQBandCard::mousePressEvent(QMouseEvent*) {
    model_->selected = band_;
}

QWidget* EQBandCard::field(ZVEQField which, QString ZVEQStrings::* caption, int width) {
    const LiveText label = [name = name_, strings = strings_, caption] {
        return name() + " · " + strings().eq.*caption;
    };
    auto* view = new FxValueField(model_->parameters, keyOf(band_, which), label, strings_, width);
    connect(view, &ValueField::editingChanged, view, [model = model_, band = band_, which](bool editing) {
        if (editing) model->selected = band;
        model->editing = editing ? std::optional(which) : std::nullopt;
    });
    return view;
}

QWidget* EQBandCard::lowCutSwitch() const {
    const QString key = keysOf(band_).freq;
    const Binding<double> position = bindParameter(model_->parameters, key);
    // Off is a position of the frequency itself, so the switch has to remember where that was.
    const auto last = std::make_shared<double>(FxLaw::of(key).position(kUsualLowCutHz));
    const auto switchTo = [position, last](bool on) {
        if (!on) *last = position.get();
        position.set(on ? *last : 0);
    };
    return enabledWhen(availabilityOf(model_->parameters, key),
                       new ZVVantrellSwitch(name_, {[position] { return position.get() > 0; }, switchTo}));
}

QWidget* EQBandCard::shapeChooser() const {
    const QString key = keysOf(band_).shape;
    if (key.isEmpty()) return nullptr;
    const Binding<int> option = bindOption(model_->parameters, key);
    const auto button = [&](int index, EQFilter::Kind kind, QString ZVEQStrings::* title) {
        auto* view = new ShapeButton(kind, [option, index] { option.set(index); });
        view->setSelected([option, index] { return option.get() == index; });
        view->followName([name = name_, strings = strings_, title] { return name() + " · " + strings().eq.*title; });
        view->followHelp([strings = strings_, title] { return strings().eq.helpType + ": " + strings().eq.*title; });
        return view;
    };
    const auto shelf = band_ == ZVEQBand::low ? EQFilter::Kind::lowShelf : EQFilter::Kind::highShelf;
    return enabledWhen(availabilityOf(model_->parameters, key),
                       box(row({.spacing = 2}, {button(0, shelf, &ZVEQStrings::shelf),
                                                button(1, EQFilter::Kind::bell, &ZVEQStrings::bell)})));
}

} // namespace zv
