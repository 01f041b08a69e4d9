// What one 720p frame costs the processor, from the bus to the window's backing store.

#include "os/clock.h"
#include "services/video/frames/frame_pool.h"
#include "services/video/sources/test_pattern.h"
#include "support/basics/vector_halves.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/video/renderer.h"
#include "ui/kit/video/video_views.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <array>

namespace zv {
namespace {

constexpr double kTargetMilliseconds = 6;

/// The shades at the top and bottom of the stage, kept over its picture as the session's are.
void paintShades(QPainter& painter, const QRectF& stage) {
    const auto shade = [&](double edge, double depth) {
        QLinearGradient fade(0, edge, 0, edge + depth);
        fade.setStops({{0, QColor(11, 13, 18, 107)}, {1, Qt::transparent}});
        painter.fillRect(QRectF(0, edge, stage.width(), depth).normalized().toRect(), fade);
    };
    shade(0, 120);
    shade(stage.height(), -140);
}

/// What lies over the stage's picture in `paintVideoFrame`.
enum class Over { nothing, shades, shadesAndSelf };

void paintVideoFrame(benchmark::State& state, ZVVideoView::Options options, QSize window = {1280, 800},
                     Over over = Over::nothing) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argumentCount = 1;
    char name[] = "video";
    char* arguments[] = {name, nullptr};
    const QApplication application(argumentCount, arguments);

    options.bus = std::make_shared<ZVVFrameBus>();
    options.bus->setState(ZVVState::live);
    auto* view = new ZVVideoView(options);
    Canvas shown({}, [](QPainter& painter, const QRectF& bounds) { painter.fillRect(bounds.toRect(), Qt::black); });
    Canvas shades({}, paintShades);
    shades.setKeepsPainting(true);
    shown.setLayout(over == Over::nothing ? layers({view}) : layers({view, &shades}));
    shown.resize(window);
    // The self view in the stage's bottom corner, above the shades, with a frame of its own for each of the stage's.
    const ZVVBusPtr selfBus = std::make_shared<ZVVFrameBus>();
    selfBus->setState(ZVVState::live);
    if (over == Over::shadesAndSelf) {
        constexpr QSize kSelf(208, 117);
        constexpr int kInset = 16;
        auto* self = new ZVVideoView({.bus = selfBus, .mirrored = true, .fill = true, .cornerRadius = 10}, &shown);
        self->setGeometry(
            QRect(QPoint(window.width() - kInset - kSelf.width(), window.height() - kInset - kSelf.height()), kSelf));
    }
    shown.show();
    QApplication::processEvents();

    TestPattern pattern(1280, 720);
    const PixelView pixels = pattern.nextFrame(0);
    ZVVPool pool;
    const double start = os::processCpuSeconds();
    for ([[maybe_unused]] const auto pass : state) {
        options.bus->publish(pool.frameFromBuffer(pixels, 0, 0, 0));
        if (over == Over::shadesAndSelf) selfBus->publish(pool.frameFromBuffer(pixels, 0, 0, 0));
        QApplication::processEvents(); // Delivers the frame,
        QApplication::processEvents(); // and paints it.
    }
    state.counters["ms a frame"] = (os::processCpuSeconds() - start) * 1000 / static_cast<double>(view->framesDrawn());
    state.counters["ms a frame <="] = kTargetMilliseconds;
}

// The renderer alone: converting and scaling one 720p frame into a picture of the view's size, as each new frame is,
// on this thread. No target: it says what the frame's own work costs, beside the whole painting above. With
// `halfSet`, each frame is drawn with an upper vector half left set before it, as Qt's hashing of a string leaves
// the main thread's.
void drawFrames(benchmark::State& state, VideoPlacement placement, QSize target, bool halfSet,
                QSize frameSize = {1280, 720}) {
    TestPattern pattern(frameSize.width(), frameSize.height());
    ZVVPool pool;
    // Two frames in turn, so that each drawing is of a frame that the renderer has not drawn just before.
    const std::array frames = {pool.frameFromBuffer(pattern.nextFrame(0), 0, 0, 0),
                               pool.frameFromBuffer(pattern.nextFrame(1.0 / 30), 0, 0, 0)};
    QImage picture(target, ZVVRenderer::kTargetFormat);
    ZVVRenderer renderer;
    renderer.draw(*frames[1], picture, placement);
    const QRect kept = renderer.drawn();
    std::size_t next = 0;
    const double start = os::threadCpuSeconds();
    for ([[maybe_unused]] const auto pass : state) {
#if defined(__x86_64__)
        if (halfSet) test::setAnUpperHalf();
#endif
        renderer.draw(*frames[next++ % frames.size()], picture, placement, kept);
    }
    state.counters["ms a frame"] = (os::threadCpuSeconds() - start) * 1000 / static_cast<double>(state.iterations());
}

void drawVideoFrame(benchmark::State& state, VideoPlacement placement, QSize target) {
    drawFrames(state, placement, target, false);
}

/// A frame of the stage's picture's own size shown as it is: each pixel converted once and written, nothing mixed.
/// The least that showing a picture of that size can cost, beside `drawVideoFrame/stage`.
void drawVideoFrameAtItsOwnSize(benchmark::State& state, QSize size) {
    drawFrames(state, {}, size, false, size);
}

#if defined(__x86_64__)
/// The same with an upper vector half left set before each frame: what the conversion and stretch pay for it, beside
/// `drawVideoFrame`.
void drawVideoFrameWithAnUpperVectorHalfSet(benchmark::State& state, VideoPlacement placement, QSize target) {
    if (!test::haveWideVectors()) return state.SkipWithError("this processor has no wide vector registers");
    drawFrames(state, placement, target, true);
}
#endif

// Drawing part of the stage's picture again from the frame held, as the stage beneath the self view's rounded corners
// repaints with each of its frames: two bands of ten rows of the self view's width, at its top and bottom corners.
void drawVideoPart(benchmark::State& state) {
    TestPattern pattern(1280, 720);
    ZVVPool pool;
    const ZVVFramePtr frame = pool.frameFromBuffer(pattern.nextFrame(0), 0, 0, 0);
    const QSize target(1260, 580);
    QImage picture(target, ZVVRenderer::kTargetFormat);
    ZVVRenderer renderer;
    const QRect shown = ZVVRenderer::placed(*frame, target, {});
    const QSize self(208, 117);
    const QPoint corner = shown.bottomRight() - QPoint(self.width() + 16, self.height() + 16);
    const QRect bands[] = {{corner, QSize(self.width(), 10)},
                           {corner + QPoint(0, self.height() - 10), QSize(self.width(), 10)}};
    const double start = os::threadCpuSeconds();
    for ([[maybe_unused]] const auto pass : state) {
        for (const QRect& band : bands) {
            renderer.drawPart(*frame, target, {}, band, picture.scanLine(band.top()) + band.left() * sizeof(QRgb),
                              picture.bytesPerLine());
        }
    }
    state.counters["ms a frame"] = (os::threadCpuSeconds() - start) * 1000 / static_cast<double>(state.iterations());
}

BENCHMARK(drawVideoPart);
BENCHMARK_CAPTURE(drawVideoFrame, stage, {}, QSize(1260, 580));
BENCHMARK_CAPTURE(drawVideoFrame, small, {.mirrored = true, .fill = true}, QSize(208, 117));
BENCHMARK_CAPTURE(drawVideoFrameAtItsOwnSize, stage, QSize(1032, 580));
#if defined(__x86_64__)
BENCHMARK_CAPTURE(drawVideoFrameWithAnUpperVectorHalfSet, stage, {}, QSize(1260, 580));
BENCHMARK_CAPTURE(drawVideoFrameWithAnUpperVectorHalfSet, small, {.mirrored = true, .fill = true}, QSize(208, 117));
#endif

BENCHMARK_CAPTURE(paintVideoFrame, fitted, {});
BENCHMARK_CAPTURE(paintVideoFrame, filled, {.mirrored = true, .fill = true, .cornerRadius = 14});
BENCHMARK_CAPTURE(paintVideoFrame, backdrop, {.backdrop = true});
// As the other side's picture on the stage, fitted with room on either side.
BENCHMARK_CAPTURE(paintVideoFrame, stage, {.cornerRadius = 14}, QSize(1260, 580));
// The same with the shades over it.
BENCHMARK_CAPTURE(paintVideoFrame, shaded, {.cornerRadius = 14}, QSize(1260, 580), Over::shades);
// And the self view over them, each with a frame.
BENCHMARK_CAPTURE(paintVideoFrame, shadedWithSelf, {.cornerRadius = 14}, QSize(1260, 580), Over::shadesAndSelf);
// As the own picture in the corner of the stage.
BENCHMARK_CAPTURE(paintVideoFrame, small, {.mirrored = true, .fill = true, .cornerRadius = 10}, QSize(208, 117));

} // namespace
} // namespace zv
