#include "ui/kit/diagnostics/settings_timing.h"

#include "ui/kit/design/environment.h"
#include "ui/kit/design/palette.h"
#include "ui/kit/settings/settings_panel.h"

#include <QGuiApplication>

namespace zv::ZVSettingsTiming {
namespace {

constexpr double kSettleSeconds = 0.8;
/// Work that starts after a longer pause is no longer part of the response.
constexpr double kLongestPause = 0.05;

void fitAndRecord(ZVSettingsPanel& panel, double height, Sample& sample) {
    const int before = panel.frameSize().height();
    const double cpuBefore = ZVMainCost::cpu();
    panel.fit(height);
    sample.resize += ZVMainCost::cpu() - cpuBefore;
    sample.hops.push_back({before, panel.frameSize().height()});
}

void watchSwitch(const std::function<void(const QString&)>& select, double window, Sample& sample) {
    const double start = ZVMainCost::now();
    const double cpuBefore = ZVMainCost::cpu();
    select(sample.tab);
    sample.work = ZVMainCost::cpu() - cpuBefore;

    for (const ZVMainCost::Slice& slice : ZVMainCost::pump(window, ZVMainCost::kBusyTurn)) {
        sample.busy.push_back({slice.start - start, slice.end - start, slice.cpu});
    }
    for (const ZVMainCost::Slice& slice : sample.busy) {
        if (slice.start - sample.latency > kLongestPause) break;
        sample.latency = slice.end;
        sample.work += slice.cpu;
    }
}

} // namespace

std::vector<Sample> measure(std::unique_ptr<QWidget> view, const QStringList& tabs,
                            const std::function<void(const QString&)>& select, double window, bool fits) {
    Sample current;
    const auto panel = ZVSettingsPanel::make("R605", ZVColor::black, QGuiApplication::primaryScreen(), true);
    setEnvironment(view.get(), &Environment::zvSettingsFit, [&](double height) {
        if (fits) fitAndRecord(*panel, height, current);
    });
    panel->setContent(view.release());
    panel->reveal();
    ZVMainCost::pump(kSettleSeconds, ZVMainCost::kBusyTurn);

    std::vector<Sample> samples;
    for (const QString& tab : tabs) {
        current = {.tab = tab};
        watchSwitch(select, window, current);
        samples.push_back(current);
    }
    panel->close();
    return samples;
}

} // namespace zv::ZVSettingsTiming
