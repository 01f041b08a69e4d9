#include "ui/kit/diagnostics/window_bench.h"

#include "ui/kit/diagnostics/main_cost.h"
#include "ui/kit/diagnostics/render_audit.h"
#include "ui/kit/meters/layer_batch.h"
#include "ui/kit/meters/redraw.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <set>
#include <stdexcept>

namespace zv {
namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kStepsPerSweep = 60;
constexpr QSize kSmallest(1280, 800);
constexpr QSize kLargest(1800, 1100);

QString screenText() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return "none";
    QString scale = QString::number(screen->devicePixelRatio());
    if (!scale.contains('.')) scale += ".0";
    return ZVRenderAudit::size(screen->size()) + '@' + scale;
}

/// The redraw counts divided by `divisor`, rounded to 1 / `precision`.
Json redrawsPer(double divisor, double precision) {
    Json parts = Json::object();
    for (const auto& [name, count] : ZVRedraw::counts.value_or(ZVRedraw::Counts())) {
        parts[name.toStdString()] = std::round(count / divisor * precision) / precision;
    }
    return parts;
}

int redrawTotal() {
    int total = 0;
    for (const auto& [name, count] : ZVRedraw::counts.value_or(ZVRedraw::Counts())) total += count;
    return total;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

ZVWindowBench::ZVWindowBench(QWidget& window, std::function<std::uint64_t()> frames,
                             std::function<std::vector<QWidget*>()> videoLayers)
    : window_(window), frames_(std::move(frames)), videoLayers_(std::move(videoLayers)) {
    out_["screen"] = screenText().toStdString();
}

std::unique_ptr<QWidget> ZVWindowBench::makeWindow(QSize size) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::BypassWindowManagerHint);
    window->setGeometry(QRect({}, size));
    return window;
}

void ZVWindowBench::phase(const QString& name, double seconds) {
    ZVRedraw::counts.emplace();
    const std::int64_t drawsBefore = ZVMeterStats::draws;
    const std::uint64_t framesBefore = frames_();
    const double cpuBefore = ZVRenderAudit::processCPU();
    const double start = ZVMainCost::now();
    const double mainCPU = ZVMainCost::spent(seconds);
    const double elapsed = ZVMainCost::now() - start;

    std::vector<std::string> videoSizes;
    for (const QWidget* video : videoLayers_()) videoSizes.push_back(ZVRenderAudit::size(video->size()).toStdString());
    out_[name.toStdString()] = {
        {"process_cpu_pct", (ZVRenderAudit::processCPU() - cpuBefore) / elapsed * 100},
        {"main_cpu_pct", mainCPU / elapsed * 100},
        {"video_views", videoSizes},
        {"content", ZVRenderAudit::size(window_.size()).toStdString()},
        {"video_frames_per_s", static_cast<double>(frames_() - framesBefore) / elapsed},
        {"meter_draws_per_s", static_cast<double>(ZVMeterStats::draws - drawsBefore) / elapsed},
        {"body_per_s", redrawTotal() / elapsed},
        {"body_parts_per_s", redrawsPer(elapsed, 10)},
    };
}

void ZVWindowBench::audit(const QString& name) {
    std::vector<std::string> videos;
    std::set<std::string> overVideo;
    for (const QWidget* video : videoLayers_()) {
        videos.push_back(ZVRenderAudit::describe(*video).toStdString());
        for (const auto& finding : ZVRenderAudit::ancestors(*video))
            overVideo.insert(finding.description().toStdString());
    }
    std::vector<std::string> costly;
    for (const auto& finding : ZVRenderAudit::audit(window_)) costly.push_back(finding.description().toStdString());
    out_["layers_" + name.toStdString()] = {
        {"video_layers", videos}, {"over_video", overVideo}, {"window_costly", costly}};
}

void ZVWindowBench::resize(int steps) {
    if (steps < 1) return;
    if (const QString mark = qEnvironmentVariable("R985_MARK"); !mark.isEmpty()) {
        writeFile(mark, QByteArray::number(QCoreApplication::applicationPid()));
    }
    ZVRedraw::counts.emplace();
    const std::uint64_t framesBefore = frames_();
    const double cpuBefore = ZVRenderAudit::processCPU();
    const double start = ZVMainCost::now();
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(std::max(steps, 0)));
    for (int step = 0; step < steps; ++step) times.push_back(timeResizeStep(step));
    const double elapsed = ZVMainCost::now() - start;

    std::ranges::sort(times);
    out_["resize"] = {
        {"steps", steps},
        {"step_ms_mean", std::accumulate(times.begin(), times.end(), 0.0) / steps * 1000},
        {"step_ms_p95", times[times.size() * 95 / 100] * 1000},
        {"step_ms_max", times.back() * 1000},
        {"steps_over_16ms", std::ranges::count_if(times, [](double time) { return time > kFrameSeconds; })},
        {"fps", steps / elapsed},
        {"video_renders_per_step", static_cast<double>(frames_() - framesBefore) / steps},
        {"body_parts_per_step", redrawsPer(steps, 100)},
        {"process_cpu_pct", (ZVRenderAudit::processCPU() - cpuBefore) / elapsed * 100},
    };
}

double ZVWindowBench::timeResizeStep(int step) {
    double grown = static_cast<double>(step % kStepsPerSweep) / (kStepsPerSweep - 1);
    if (step / kStepsPerSweep % 2 == 1) grown = 1 - grown;

    const double start = ZVMainCost::now();
    window_.setGeometry(QRect({}, kSmallest + (kLargest - kSmallest) * grown));
    QCoreApplication::sendPostedEvents();
    const double time = ZVMainCost::now() - start;
    ZVMainCost::pump(kFrameSeconds - time, 0);
    return time;
}

void ZVWindowBench::write(const QString& path) const {
    const std::string text = out_.dump(2);
    if (!writeFile(path, QByteArray::fromStdString(text)))
        throw std::runtime_error("cannot write " + path.toStdString());
    std::cout << "R985:" << text << std::endl; // NOLINT(performance-avoid-endl): the reader waits for the line.
}

} // namespace zv
