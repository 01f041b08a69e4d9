#include "base/audio/preset_pad.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zv {
namespace {

/// So that a tick that falls exactly on a limit counts.
constexpr double kSlackSeconds = 1e-9;

} // namespace

ZVPresetPad::ZVPresetPad(ZVFxPresets presets, Read read, Write write, Store store, std::function<double()> time)
    : clock(std::move(time)),
      presets_(std::move(presets)),
      now_(clock()),
      read_(std::move(read)),
      write_(std::move(write)),
      store_(std::move(store)) {}

bool ZVPresetPad::isLoaded(int slot) const {
    const FxValues live = read_();
    for (int candidate = 1; candidate <= ZVFxPresets::count; ++candidate) {
        const bool eligible = !loaded() || loaded() == candidate;
        if (eligible && ZVFxPresets::same(live, presets_->values(candidate))) return candidate == slot;
    }
    return false;
}

bool ZVPresetPad::isChanged(int slot) const {
    return loaded() == slot && !isLoaded(slot);
}

double ZVPresetPad::holdProgress(int slot) const {
    if (pressed() != slot) return 0;
    const double held = now_() - pressedAt_;
    return holdDone_ ? 0 : std::clamp((held - Timing::holdStart) / (Timing::hold - Timing::holdStart), 0.0, 1.0);
}

bool ZVPresetPad::isFlashing(int slot) const {
    return flashSlot_() == slot && now_() - flashAt_ < Timing::flash;
}

bool ZVPresetPad::blinkOn() const {
    return armed() && std::fmod(std::floor((now_() - armedAt_) / Timing::blinkFrame), 2) == 0;
}

void ZVPresetPad::tick() {
    const double now = clock();
    now_ = now;
    if (pressed() && !holdDone_ && now - pressedAt_ >= Timing::hold - kSlackSeconds) {
        holdDone_ = true;
        save(*pressed());
    }
    if (now - armedAt_ >= Timing::armTimeout - kSlackSeconds) armed_ = false;
    if (now - flashAt_ >= Timing::flash) flashSlot_ = std::nullopt;
}

void ZVPresetPad::tapSave() {
    tick();
    armed_ = !armed();
    armedAt_ = now_();
}

void ZVPresetPad::press(int slot) {
    if (!ZVFxPresets::isSlot(slot)) return;
    tick();
    pressed_ = slot;
    pressedAt_ = now_();
    holdDone_ = false;
}

void ZVPresetPad::release() {
    tick();
    const std::optional<int> tapped = holdDone_ ? std::nullopt : pressed();
    abandon();
    if (!tapped) return;
    if (armed()) {
        save(*tapped);
    } else {
        load(*tapped);
    }
}

void ZVPresetPad::abandon() {
    pressed_ = std::nullopt;
    holdDone_ = false;
}

void ZVPresetPad::save(int slot) {
    if (!ZVFxPresets::isSlot(slot)) return;
    changePresets([&](ZVFxPresets& presets) { presets.save(slot, read_()); });
    loaded_ = slot;
    armed_ = false;
    flashSlot_ = slot;
    flashAt_ = now_();
}

void ZVPresetPad::load(int slot) {
    if (!ZVFxPresets::isSlot(slot)) return;
    write_(presets_->values(slot));
    loaded_ = slot;
}

void ZVPresetPad::adopt(const ZVFxPresets& presets) {
    presets_ = presets;
    loaded_ = std::nullopt;
}

void ZVPresetPad::setDefault(const QStringList& keys) {
    changePresets([&](ZVFxPresets& presets) { presets.setDefault(keys, read_()); });
}

void ZVPresetPad::revertDefault(const QStringList& keys) {
    changePresets([&](ZVFxPresets& presets) { presets.revertDefault(keys); });
}

void ZVPresetPad::applyUserDefaults() {
    if (const FxValues own = presets_->userDefaults(); !own.empty()) write_(own);
}

void ZVPresetPad::restoreFactory() {
    changePresets(&ZVFxPresets::restoreFactory);
}

void ZVPresetPad::changePresets(const std::function<void(ZVFxPresets&)>& change) {
    ZVFxPresets changed = presets_.peek();
    change(changed);
    presets_ = changed;
    store_(changed);
}

} // namespace zv
