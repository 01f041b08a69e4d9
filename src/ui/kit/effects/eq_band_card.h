#pragma once

#include "ui/kit/design/layout.h"
#include "ui/kit/effects/eq_model.h"

namespace zv {

/// One band of the equalizer in figures, with its shape or its switch. A click selects the band.
class EQBandCard : public Panel {
public:
    static constexpr int kWidth = 130;

    EQBandCard(ZVEQBand band, const std::shared_ptr<ZVEQModel>& model, const Live<ZVMixStrings>& strings,
               QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QWidget* field(ZVEQField which, QString ZVEQStrings::* caption, int width);
    [[nodiscard]] QWidget* lowCutSwitch() const;
    [[nodiscard]] QWidget* shapeChooser() const;

    ZVEQBand band_;
    std::shared_ptr<ZVEQModel> model_;
    Live<ZVMixStrings> strings_;
    LiveText name_;
};

} // namespace zv
