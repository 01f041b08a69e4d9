#pragma once

#include "runtime/json.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace zv {

/// Drives one window through timed phases, an audit and a resize storm, and collects the figures.
/// Each call adds or replaces one entry of the results.
class ZVWindowBench {
public:
    /// `frames` is a running count of video frames rendered; `videoLayers` gives the widgets that show video.
    ZVWindowBench(QWidget& window, std::function<std::uint64_t()> frames,
                  std::function<std::vector<QWidget*>()> videoLayers);

    /// A window that no window manager confines to the screen.
    static std::unique_ptr<QWidget> makeWindow(QSize size);

    /// Measures the window as it idles or animates by itself.
    void phase(const QString& name, double seconds);

    /// Stores the audit under "layers_" and the name.
    void audit(const QString& name);

    /// Sweeps the window between 1280 x 800 and 1800 x 1100, some 60 steps a second. When R985_MARK
    /// names a file, the process id goes there first, so that a profiler can attach.
    void resize(int steps);

    /// Writes the results to the file and prints them after "R985:". Throws std::runtime_error on failure.
    void write(const QString& path) const;

    [[nodiscard]] const Json& out() const { return out_; }

private:
    double timeResizeStep(int step);

    QWidget& window_;
    std::function<std::uint64_t()> frames_;
    std::function<std::vector<QWidget*>()> videoLayers_;
    Json out_ = Json::object();
};

} // namespace zv
