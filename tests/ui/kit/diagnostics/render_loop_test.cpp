#include "support/qt/manual_clock.h"
#include "support/views/view_host.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/diagnostics/layer_damage.h"
#include "ui/kit/meters/bar_meters.h"
#include "ui/kit/meters/render.h"
#include "ui/kit/meters/segment_meter.h"
#include "ui/kit/meters/zone_meter.h"

#include <QScreen>
#include <gtest/gtest.h>

namespace zv {
namespace {

struct FedMeters : testing::Test {
    /// One of each kind, with room between them.
    View* makeMeters() {
        return box(
            row({.spacing = 20},
                {sized(200, -1, new ZVHMeterLayerView(&mono, "")), sized(-1, 120, new ZVVMeter(&stereo, "")),
                 sized(100, 6, new ZVSegmentMeter(&mono, {Qt::Horizontal, 30})),
                 sized(-1, 120, new ZVStereoSegmentMeter(&stereo)), sized(150, -1, new ZVZoneLayerView(&mono))}));
    }

    void feed(double db) {
        mono.feed(ZVMeterReading(db), time.uptime());
        stereo.feed({ZVMeterReading(db), ZVMeterReading(db - 9)}, time.uptime());
        test::settleViews();
    }

    void play(double seconds) {
        time.advance(seconds);
        test::settleViews();
        probe.scan();
    }

    /// What is really on the screen, which a fresh rendering of the widgets would not show.
    ZVBitmap screenPicture() {
        const QRect area = meters->geometry();
        const QPixmap grab = host.screen()->grabWindow(host.winId(), area.x(), area.y(), area.width(), area.height());
        return ZVBitmap::from(grab.toImage()).value();
    }

    test::ManualClock time;
    ZVMeterClock clock{time};
    ZVMeterSource mono{ZVMeterReading::silent, clock};
    ZVStereoSource stereo{ZVStereoReading::silent, clock};
    View* meters = makeMeters();
    test::ViewHost host{meters};
    ZVLayerDamage probe{meters};
};

TEST_F(FedMeters, FallAndHoldAndThenRestWithNoTimerAndNoPaint) {
    feed(-3);
    feed(-40);
    probe.start();
    play(1.45);
    EXPECT_NEAR(mono.reading().peakDB, -3 - 12.5 * 1.45, 0.25);
    EXPECT_EQ(mono.reading().holdDB, -3);
    play(0.1);
    EXPECT_EQ(mono.reading().holdDB, mono.reading().peakDB);
    play(1.5);
    EXPECT_EQ(mono.reading(), ZVMeterReading(-40));
    EXPECT_GT(probe.counters().changedTicks, 0);

    EXPECT_EQ(time.pendingTimers(), 0);
    probe.reset();
    feed(-40);
    play(10);
    EXPECT_EQ(probe.counters().changedLayers, 0);
}

TEST_F(FedMeters, RepaintOnlyASliverOfThemselves) {
    QRegion insideMeters;
    int meterArea = 0;
    for (const View* meter : meters->findChildren<View*>()) {
        insideMeters += meter->geometry();
        meterArea += meter->width() * meter->height();
    }
    feed(-10);
    feed(-40);
    probe.start();
    play(0.2);
    EXPECT_EQ(probe.counters().byName.size(), 6) << "five meters and the container behind them";
    EXPECT_TRUE((probe.counters().region - insideMeters).isEmpty());
    for (const QRect& rect : probe.counters().region) meterArea -= 4 * rect.width() * rect.height();
    EXPECT_GT(meterArea, 0) << "less than a quarter was touched";
}

TEST_F(FedMeters, LeaveOnTheScreenWhatAStillRenderingShows) {
    for (const double db : {0.0, -30.0, -7.3, -80.0, -80.0, -80.0, -50.0}) {
        feed(db);
        play(0.7);
        const std::unique_ptr<View> still(makeMeters());
        EXPECT_EQ(screenPicture().diffBox(ZVRender::image(*still, meters->size()).value(), 1), std::nullopt) << db;
    }
}

} // namespace
} // namespace zv
