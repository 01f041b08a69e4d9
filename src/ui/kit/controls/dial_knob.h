#pragma once

#include "runtime/clock.h"
#include "ui/kit/controls/unit_control.h"
#include "ui/kit/meters/mix_reduction.h"

namespace zv {

/// The dial of one effect parameter. Its caption is the parameter's name, or the value while it is dragged.
class ZVDialKnob : public UnitControl {
    Q_OBJECT

public:
    struct Options {
        Live<int> size = 44; ///< The side of the knob's square.
        OnEditing onEditing = {};
        Action onLabel = {}; ///< Makes the caption a name button that calls it.
        Live<bool> labelOpen = false;
        LiveText labelHelp = {};
        ZVMixReduction* ring = nullptr; ///< Drawn around the knob; has to outlive it.
        Clock* clock = &systemClock();
        /// The value in its own unit, for a host that shows it beside the dial; the caption then stays the name.
        std::optional<LiveText> valueText = {};
    };

    ZVDialKnob(LiveText label, Binding<double> value, Options options, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    [[nodiscard]] Shape hitShape() const override { return focusShape(); }
    void environmentChanged() override;
    bool event(QEvent* event) override;
    void dragChanged(const Drag& drag) override;
    void dragEnded(const Drag& drag) override;
    bool arrowPressed(Qt::Key key) override { return stepBy(verticalStep(key)); }

private:
    [[nodiscard]] bool showsValue() const;
    [[nodiscard]] QRect captionRect() const;
    void placeNameButton();
    void advanceRing();
    void paintRing(QPainter& painter) const;

    LiveText label_;
    Options options_;
    QWidget* nameButton_ = nullptr;
    std::optional<double> start_; ///< The value when the running drag began.
    double shownReduction_ = 0;
    Timer ringTimer_;
};

} // namespace zv
