#pragma once

#include "base/audio/fx_presets.h"
#include "os/clock.h"
#include "runtime/observation.h"

#include <functional>
#include <optional>

namespace zv {

/// The three preset slots and the save button. A short press loads a slot and a long one saves into it;
/// a tap on save makes the next press save. It has no timer: the host calls `tick` while `animating`.
/// Every query is observable, and as of the last tick. Main thread.
class ZVPresetPad {
public:
    /// In seconds.
    struct Timing {
        static constexpr double blinkFrame = 0.25;
        static constexpr double holdStart = 0.3; ///< before this a press shows no progress
        static constexpr double hold = 0.8;
        static constexpr double armTimeout = 5;
        static constexpr double flash = 0.35;
    };

    using Read = std::function<FxValues()>;
    using Write = std::function<void(const FxValues&)>;
    using Store = std::function<void(const ZVFxPresets&)>;

    /// May be replaced at any time.
    std::function<double()> clock;

    /// `read` and `write` reach the live effect values; `store` keeps the presets after each change.
    ZVPresetPad(ZVFxPresets presets, Read read, Write write, Store store,
                std::function<double()> time = os::monotonicSeconds);

    [[nodiscard]] const ZVFxPresets& presets() const { return presets_(); }
    [[nodiscard]] FxValues defaultValues() const { return presets_->defaultValues(); }
    [[nodiscard]] std::optional<int> loaded() const { return loaded_(); }
    [[nodiscard]] std::optional<int> pressed() const { return pressed_(); }
    [[nodiscard]] bool armed() const { return armed_(); }

    /// The slot that was last loaded or saved, else the first, while the live values match it.
    [[nodiscard]] bool isLoaded(int slot) const;

    /// The slot that was last loaded or saved, once the live values have moved away from it.
    [[nodiscard]] bool isChanged(int slot) const;
    [[nodiscard]] double holdProgress(int slot) const;
    [[nodiscard]] bool isFlashing(int slot) const;
    [[nodiscard]] bool blinkOn() const;
    [[nodiscard]] bool animating() const { return armed() || pressed() || flashSlot_(); }

    void tick();

    /// Arms the pad, or disarms it.
    void tapSave();
    void cancel() { armed_ = false; }

    void press(int slot);
    void release();

    /// Ends a press without loading or saving.
    void abandon();

    void save(int slot);
    void load(int slot);

    /// Takes presets that arrived from elsewhere, without storing them or changing the live values.
    void adopt(const ZVFxPresets& presets);

    /// Makes the live values of these parameters the user's defaults.
    void setDefault(const QStringList& keys);
    void revertDefault(const QStringList& keys);

    /// Writes the user's own defaults, and only those, to the live values.
    void applyUserDefaults();
    void restoreFactory();

private:
    void changePresets(const std::function<void(ZVFxPresets&)>& change);

    Observable<ZVFxPresets> presets_;
    Observable<std::optional<int>> loaded_;
    Observable<bool> armed_;
    Observable<std::optional<int>> pressed_;
    Observable<std::optional<int>> flashSlot_;
    Observable<double> now_;
    Read read_;
    Write write_;
    Store store_;
    double armedAt_ = 0;
    double pressedAt_ = 0;
    double flashAt_ = 0;
    bool holdDone_ = false;
};

} // namespace zv
