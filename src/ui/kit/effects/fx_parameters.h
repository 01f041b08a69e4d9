#pragma once

#include "ui/kit/effects/block_defaults.h"
#include "ui/kit/effects/eq_writer.h"

#include <memory>

namespace zv {

/// The effect parameters as the controls see them: the host's values, with the writes that still wait put
/// over them. Every read is observable. The views of one effect row share one.
class FxParameters {
public:
    using Available = std::function<bool(const QString& key)>;

    FxParameters(Live<FxValues> values, ZVEQWriter::Write write, Clock& clock = systemClock(), Available available = {},
                 std::optional<ZVBlockDefaults> defaults = {});

    [[nodiscard]] double value(const QString& key) const;
    [[nodiscard]] bool isAvailable(const QString& key) const { return !available_ || available_(key); }
    /// Ignored for a key that is unavailable or has that value already.
    void set(const QString& key, double position);
    /// Ends a gesture: what waits is sent now.
    void flush() { writer_.flush(); }

    [[nodiscard]] const std::optional<ZVBlockDefaults>& defaults() const { return defaults_; }
    /// The performer's own default, else the factory's.
    [[nodiscard]] double defaultValue(const QString& key) const;
    [[nodiscard]] bool isAtDefaults(ZVMixGroup group) const;
    [[nodiscard]] bool hasOwnDefaults(ZVMixGroup group) const;
    void reset(ZVMixGroup group);

private:
    Live<FxValues> values_;
    Available available_;
    std::optional<ZVBlockDefaults> defaults_;
    ZVEQWriter writer_;
};

using SharedFxParameters = std::shared_ptr<FxParameters>;

/// Binds a control to the position of `key`.
[[nodiscard]] Binding<double> bindParameter(const SharedFxParameters& parameters, const QString& key);
/// Binds a chooser to the index of `key`'s option.
[[nodiscard]] Binding<int> bindOption(const SharedFxParameters& parameters, const QString& key);
[[nodiscard]] Live<bool> availabilityOf(const SharedFxParameters& parameters, const QString& key);

} // namespace zv
