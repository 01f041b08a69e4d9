#pragma once

#include "base/audio/fx_presets.h"
#include "runtime/clock.h"
#include "runtime/observation.h"

#include <functional>
#include <optional>

namespace zv {

/// Thins out the writes of a drag, each of which travels to the producer. The first goes at once. Those
/// that follow wait for the next beat, in the order of their keys' first change, and of each key only the
/// last value goes. Nothing is left unsent.
class ZVEQWriter {
public:
    using Write = std::function<void(const QString& key, double value)>;

    static constexpr double kIntervalSeconds = 1.0 / 30;

    ZVEQWriter(Write write, Clock& clock) : write_(std::move(write)), clock_(clock) {}
    ~ZVEQWriter() { flush(); }

    void set(const QString& key, double value);
    /// Sends what waits, now.
    void flush();

    /// The value that waits for `key`. Observable.
    [[nodiscard]] std::optional<double> pending(const QString& key) const;
    /// Whether a write would have to wait.
    [[nodiscard]] bool armed() const { return beat_.isActive(); }

private:
    void sendAndArm();

    Write write_;
    Clock& clock_;
    QStringList order_;
    Observable<FxValues> last_;
    Timer beat_;
};

} // namespace zv
