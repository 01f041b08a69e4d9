#pragma once

#include "ui/kit/meters/live_meter_view.h"
#include "ui/kit/meters/meter_source.h"
#include "ui/kit/meters/zone_layout.h"

namespace zv {

/// Three blocks, of which the one that holds the average level is lit, and a runner at that level.
class ZVZoneLayerView : public ZVLayerHostView {
public:
    explicit ZVZoneLayerView(ZVMeterSource* source, const ZVZoneLayout& zones = {}, QWidget* parent = nullptr);

    void setSource(ZVMeterSource* source) { followSource(*this, source_, source); }
    void liveChanged() override;

    /// Observable.
    [[nodiscard]] ZVZone zone() const { return zone_.get(); }

protected:
    void paint(QPainter& painter) override;

private:
    QPointer<ZVMeterSource> source_;
    ZVZoneLayout zones_;
    double levelDB_ = ZVMeterReading::floorDB;
    Observable<ZVZone> zone_{ZVZone::quiet};
};

/// The zone bar with its title, the name of the current zone, and all three names under their blocks.
class ZVZoneMeter : public View {
public:
    struct Names {
        LiveText quiet;
        LiveText good;
        LiveText loud;
    };

    ZVZoneMeter(ZVMeterSource* source, LiveText title, Names zoneNames, const ZVZoneLayout& zones = {},
                QWidget* parent = nullptr);

    [[nodiscard]] Accessibility accessibility() override;

private:
    [[nodiscard]] QString currentName() const;
    void paintNames(QPainter& painter, const QRectF& box) const;

    Names names_;
    ZVZoneLayerView* bar_;
};

} // namespace zv
