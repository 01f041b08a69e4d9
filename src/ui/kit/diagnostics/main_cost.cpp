#include "ui/kit/diagnostics/main_cost.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace zv::ZVMainCost {
namespace {

constexpr std::chrono::milliseconds kTurnLimit(1);
constexpr QSize kReferenceWindow(480, 640);
constexpr double kReferenceSettle = 0.3;

/// Plain toolkit widgets on purpose: the yardstick must not move when the kit changes.
class ZVReferenceView : public QWidget {
public:
    explicit ZVReferenceView(int seed) {
        constexpr int kRows = 30;
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setVerticalSpacing(1);
        grid->setColumnStretch(0, 1);
        for (int row = 0; row < kRows; ++row) {
            auto* box = new QFrame;
            box->setFixedSize(60, 14);
            box->setStyleSheet("border: 1px solid gray; border-radius: 4px");
            auto* toggle = new QCheckBox;
            toggle->setChecked(row % 2 == 0);
            grid->addWidget(new QLabel(QLocale().toString(seed * 1'000'000LL + row)), row, 0);
            grid->addWidget(box, row, 1);
            grid->addWidget(toggle, row, 2);
        }
    }
};

} // namespace

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpu() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

std::vector<Slice> pump(double duration, double busy) {
    QTimer endOfTurn; // Wakes the loop when nothing else does.
    endOfTurn.start(kTurnLimit);
    std::vector<Slice> slices;
    const double end = now() + duration;
    for (double start = now(); start < end; start = now()) {
        const double cpuBefore = cpu();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (const double used = cpu() - cpuBefore; used > busy) slices.push_back({start, now(), used});
    }
    return slices;
}

double spent(double duration) {
    double sum = 0;
    for (const Slice& slice : pump(duration, 0)) sum += slice.cpu;
    return sum;
}

Action action(double window, const std::function<void()>& body) {
    const double start = now();
    const double cpuBefore = cpu();
    body();
    const double work = cpu() - cpuBefore;

    const std::vector<Slice> slices = pump(window, kBusyTurn);
    Action cost{slices.empty() ? work : slices.front().end - start, work, work};
    for (const Slice& slice : slices) {
        cost.worst = std::max(cost.worst, slice.cpu);
        cost.total += slice.cpu;
    }
    return cost;
}

double reference(int rounds) {
    if (rounds < 1) return 0;
    QMainWindow window;
    window.resize(kReferenceWindow);
    window.show();

    std::vector<double> costs;
    costs.reserve(static_cast<std::size_t>(std::max(rounds, 0)));
    for (int round = 0; round < rounds; ++round) {
        costs.push_back(action(kReferenceSettle, [&] { window.setCentralWidget(new ZVReferenceView(round)); }).worst);
    }
    std::ranges::sort(costs);
    return costs[costs.size() / 2];
}

double scale(double measured, double nominal) {
    return std::max(1.0, measured / nominal);
}

} // namespace zv::ZVMainCost
