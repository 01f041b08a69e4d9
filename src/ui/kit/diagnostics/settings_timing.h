#pragma once

#include "ui/kit/diagnostics/main_cost.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

/// Measures how quickly a settings view answers a change of tab. All times are seconds.
namespace zv::ZVSettingsTiming {

/// One fit of the panel, from one frame height to another.
struct Hop {
    int from;
    int to;
    double animation = 0; ///< The panel never animates.
};

struct Sample {
    QString tab;
    double latency = 0;                       ///< From the switch to the end of the busy turns that follow it closely.
    double work = 0;                          ///< The main thread's CPU in the switch and those turns.
    double resize = 0;                        ///< The part of the tab's CPU that went into fitting the panel.
    std::vector<ZVMainCost::Slice> busy = {}; ///< Every busy turn, timed from the switch.
    std::vector<Hop> hops = {};
};

/// Opens `view` in a settings panel and has `select` switch to each tab, watching each for `window`.
/// The panel follows the content's height only if it `fits`.
std::vector<Sample> measure(std::unique_ptr<QWidget> view, const QStringList& tabs,
                            const std::function<void(const QString&)>& select, double window, bool fits);

} // namespace zv::ZVSettingsTiming
