// window-bench FILE: measures a window of live meters at rest, playing and being resized, and writes JSON.

#include "meter_wall.h"
#include "ui/kit/diagnostics/main_cost.h"
#include "ui/kit/diagnostics/window_bench.h"

#include <QApplication>

#include <iostream>

namespace {

constexpr double kPhaseSeconds = 3;
constexpr int kResizeSteps = 120;

void measure(const QString& resultsFile) {
    const auto window = zv::ZVWindowBench::makeWindow({1280, 800});
    auto* wall = new zv::MeterWall;
    window->setLayout(zv::layers({wall}));
    window->show();
    zv::ZVMainCost::spent(1);

    zv::ZVWindowBench bench(*window, [] { return 0; }, [] { return std::vector<QWidget*>(); });
    bench.phase("idle", kPhaseSeconds);
    wall->play();
    bench.phase("playing", kPhaseSeconds);
    bench.audit("playing");
    bench.resize(kResizeSteps);
    bench.write(resultsFile);
}

} // namespace

int main(int argc, char** argv) {
    const QApplication application(argc, argv);
    if (QApplication::arguments().size() != 2) {
        std::cerr << "usage: window-bench FILE\n";
        return 2;
    }
    try {
        measure(QApplication::arguments()[1]);
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
