#pragma once

#include "base/audio/audio_device.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

/// The devices, by uid, and the buffer size of the settings' devices card.
struct ZVDevicesPick {
    std::optional<QString> out;
    std::optional<QString> inp;
    int buffer = 0;
    std::optional<QString> talk;

    bool operator==(const ZVDevicesPick&) const = default;
};

struct ZVDevicesLatency {
    double roundtripMs = 0;
    double outputMs = 0;

    bool operator==(const ZVDevicesLatency&) const = default;
};

/// The pick that runs beside the one that the user edits. Nothing reaches the engine before `commit`.
class ZVDevicesForm {
public:
    using Device = std::optional<ZVAudioDevice>;
    using SizesOf = std::function<std::vector<int>(const ZVDevicesPick& candidate)>;

    /// A change of the draft. A field left out stays; `std::optional<QString>()` as its value clears a device.
    struct Change {
        std::optional<std::optional<QString>> out;
        std::optional<std::optional<QString>> inp;
        std::optional<std::optional<QString>> talk;
        std::optional<int> buffer;
    };

    /// The smallest buffer, in frames, for two devices that run joined because they share no clock.
    static constexpr int aggMin = 256;

    explicit ZVDevicesForm(const ZVDevicesPick& applied = {}) : applied_(applied), draft_(applied) {}

    [[nodiscard]] const ZVDevicesPick& applied() const { return applied_; }
    [[nodiscard]] const ZVDevicesPick& draft() const { return draft_; }
    [[nodiscard]] bool clean() const { return applied_ == draft_; }

    /// The running devices changed. A draft with edits of the user's stays as it is.
    void follow(const ZVDevicesPick& pick);

    /// Edits the draft and fits its buffer to the sizes that its devices then allow.
    void set(const Change& change, const SizesOf& sizes);
    void revert() { draft_ = applied_; }

    /// Returns the pick that the owner must now apply.
    ZVDevicesPick commit() { return applied_ = draft_; }

    /// The size nearest to `frames` by ratio; of two equally near, the larger.
    [[nodiscard]] static int fit(int frames, const std::vector<int>& sizes);
    [[nodiscard]] static bool sameClock(const Device& first, const Device& second);

    /// With `joins`, an output and an input that share no clock get no size below `aggMin`.
    [[nodiscard]] static std::vector<int> bufferSizes(const Device& out, const Device& inp, const Device& talk,
                                                      bool joins);
    [[nodiscard]] static int startBuffer(std::optional<int> asked, const Device& out, const std::vector<int>& sizes);
    [[nodiscard]] static std::optional<ZVDevicesLatency> latency(const Device& out, const Device& inp, int buffer);

    bool operator==(const ZVDevicesForm&) const = default;

private:
    ZVDevicesPick applied_;
    ZVDevicesPick draft_;
};

} // namespace zv
