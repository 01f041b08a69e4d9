#include "app/process/run_modes.h"

#include "app/windows/about_panel.h"
#include "runtime/arguments.h"
#include "runtime/clock.h"

#include <QEventLoop>
#include <QWidget>

#include <cstdio>

namespace zv {
namespace {

bool shootAboutPanel(const QString& file) {
    constexpr double kSettleSeconds = 0.6;
    const std::unique_ptr<QWidget> panel = makeAboutPanel();
    panel->show();
    QEventLoop loop;
    const Timer settled = systemClock().after(kSettleSeconds, [&loop] { loop.quit(); });
    loop.exec();

    const bool written = panel->grab().save(file, "PNG");
    std::puts(written ? "about-shot ok" : "about-shot FAIL");
    return written;
}

} // namespace

std::vector<RunMode> runModes() {
    using enum RunMode::Takes;
    return {
        {"--about-shot", value, shootAboutPanel},
    };
}

std::optional<std::function<bool()>> chooseRunMode(const std::vector<RunMode>& modes, const QStringList& arguments) {
    for (const RunMode& mode : modes) {
        const std::optional<QString> value = optionValue(arguments, mode.option);
        const bool asked = mode.takes == RunMode::Takes::value ? value.has_value() : arguments.contains(mode.option);
        if (asked) return [run = mode.run, value] { return run(value.value_or("")); };
    }
    return std::nullopt;
}

} // namespace zv
