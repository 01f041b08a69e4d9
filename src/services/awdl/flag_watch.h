#pragma once

#include "runtime/clock.h"
#include "runtime/task.h"

#include <QObject>

#include <functional>
#include <optional>

namespace zv {

/// Polls one yes-or-no condition of the machine, at a period and whenever the application becomes
/// active, and reports its changes. Main thread only.
class ZVFlagWatch : private QObject {
public:
    /// `read` runs on a worker thread, and may still be running after the watch has gone.
    ZVFlagWatch(double periodSeconds, std::function<bool()> read, std::function<void(bool)> onChange,
                Clock& clock = systemClock());

    /// Reads at once. The first reading ever is always reported.
    void start();
    /// A read that is under way still reports.
    void stop();
    /// Does nothing while a read is under way.
    void refresh();

    /// The last value reported.
    [[nodiscard]] std::optional<bool> value() const { return value_; }
    [[nodiscard]] int reads() const { return reads_; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    Task<> readAndReport();

    double period_;
    std::function<bool()> read_;
    std::function<void(bool)> onChange_;
    Clock& clock_;
    Timer timer_;
    bool busy_ = false;
    std::optional<bool> value_;
    int reads_ = 0;
    TaskScope tasks_;
};

} // namespace zv
