#pragma once

// The bar meters follow the peak. A meter whose source is gone keeps its last picture.

#include "ui/kit/meters/live_meter_view.h"
#include "ui/kit/meters/meter_source.h"
#include "ui/kit/meters/meter_style.h"
#include "ui/kit/meters/meter_text.h"

namespace zv {

/// The bar of a horizontal meter, as wide as it is given.
class ZVHMeterLayerView : public ZVLiveMeterView {
public:
    ZVHMeterLayerView(ZVMeterSource* source, LiveText label, const ZVHMeterStyle& style = ZVHMeterStyle::bridge,
                      MeterValueText valueText = ZVMeterText::number, QWidget* parent = nullptr);

    void setSource(ZVMeterSource* source) { followSource(*this, source_, source); }
    void setMeterStyle(const ZVHMeterStyle& style);
    void liveChanged() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] QString valueText() const override { return valueText_(shown_); }

private:
    QPointer<ZVMeterSource> source_;
    ZVHMeterStyle style_;
    MeterValueText valueText_;
    ZVMeterReading shown_ = ZVMeterReading::silent;
};

/// A horizontal mono meter, with the labels of its scale under it if asked.
class ZVHMeter : public View {
public:
    ZVHMeter(ZVMeterSource* source, LiveText label, const ZVHMeterStyle& style = ZVHMeterStyle::bridge,
             bool showsTicks = false, MeterValueText valueText = ZVMeterText::number, QWidget* parent = nullptr);

    [[nodiscard]] ZVHMeterLayerView& bar() const { return *bar_; }

private:
    ZVHMeterLayerView* bar_;
};

/// A vertical stereo meter, as tall as it is given. It reads out its louder channel.
class ZVVMeter : public ZVLiveMeterView {
public:
    ZVVMeter(ZVStereoSource* source, LiveText label, const ZVVMeterStyle& style = ZVVMeterStyle::standard,
             MeterValueText valueText = ZVMeterText::number, QWidget* parent = nullptr);

    void setSource(ZVStereoSource* source) { followSource(*this, source_, source); }
    void setMeterStyle(const ZVVMeterStyle& style);
    void liveChanged() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] QString valueText() const override { return valueText_(shown_.louder()); }

private:
    QPointer<ZVStereoSource> source_;
    ZVVMeterStyle style_;
    MeterValueText valueText_;
    ZVStereoReading shown_ = ZVStereoReading::silent;
};

} // namespace zv
