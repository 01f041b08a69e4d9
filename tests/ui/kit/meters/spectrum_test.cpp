#include "support/qt/manual_clock.h"
#include "support/views/view_host.h"
#include "ui/kit/meters/analyzer_layer.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Frame = std::vector<std::uint8_t>;

TEST(Spectrum, CrossfadesFramesAndFadesOutWhenTheyStop) {
    ZVSpectrumInterpolator frames;
    frames.feed({}, 99);
    EXPECT_TRUE(frames.isBlank(99));

    frames.feed(Frame(80, 168), 100);
    EXPECT_EQ(frames.levels(100).back(), 0.5);
    frames.feed(Frame(10, 255), 100.02);
    frames.feed(Frame(10, 255), 100.04);
    EXPECT_NEAR(frames.levels(100.045)[0], 0.75, 1e-9) << "a repeated frame leaves the crossfade alone";
    EXPECT_EQ(frames.levels(100.08)[10], 0);

    EXPECT_EQ(frames.alpha(101.03), 1);
    EXPECT_NEAR(frames.alpha(101.19), 0.5, 1e-9);
    EXPECT_TRUE(frames.isBlank(101.35));
}

TEST(Spectrum, TheCurveSpansTheFrameAndASpikeStaysInside) {
    EXPECT_NEAR(ZVSpectrum::centers().front(), 21.27, 0.01);
    EXPECT_NEAR(ZVSpectrum::centers().back(), 18803.7, 0.1);
    std::vector<double> levels(ZVSpectrum::bands, 0);
    levels[20] = levels[21] = 1;
    EXPECT_EQ(ZVSpectrum::paths(levels, {300, 100}, ZVSpectrum::centers()).line.controlPointRect(),
              QRectF(0, 0, 300, 100));
}

TEST(AnalyzerLayer, WantsFramesWhileShownAndRestsWithoutThem) {
    test::ManualClock time;
    std::vector<bool> requests;
    ZVSpectrumSource source(true, [&](bool on) { requests.push_back(on); }, time);
    source.feed(Frame(56, 240));
    EXPECT_EQ(source.alpha(source.now()), 0) << "nobody asked for that frame";

    auto* layer = new ZVAnalyzerLayer(&source);
    test::ViewHost host(layer, QSize(300, 100));
    const QImage blank = host.picture();
    source.feed(Frame(56, 200));
    time.advance(0.1);
    EXPECT_NE(host.picture(), blank);

    time.advance(1.3);
    EXPECT_EQ(host.picture(), blank);
    EXPECT_EQ(time.pendingTimers(), 0);

    layer->hide();
    layer->show();
    delete layer;
    EXPECT_EQ(requests, (std::vector{true, false, true, false}));
}

} // namespace
} // namespace zv
