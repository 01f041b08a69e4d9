#pragma once

#include "engine/dsp/io_block.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zv::audio {

/// What opening a card found out. Frames are the card's own.
struct CardFacts {
    std::uint32_t rate = 0;
    std::uint32_t bufferFrames = 0;
    std::uint32_t sessionRate = 0; ///< Differs from `rate` when the card cannot run at the project's.
    std::int32_t compensation = 0;
    std::string key; ///< Its name in the calibration file.
    bool microphoneGranted = true;
};

/// A sound card, real or simulated, that is open and ready to run.
class Card {
public:
    /// Stops it.
    virtual ~Card() = default;

    /// False when the audio does not come to flow.
    [[nodiscard]] virtual bool start(IoCallback callback) = 0;
    /// Afterwards the callback is not running.
    virtual void stop() = 0;

    /// What the callback puts here comes back as input. Empty on a real card.
    [[nodiscard]] virtual std::span<float> loopOutput() { return {}; }

    /// Any thread. Nothing when the card does not tell.
    [[nodiscard]] virtual std::optional<bool> supportsRate(std::uint32_t rate) const = 0;

    /// Logs the overloads since the last call, if there were any.
    virtual void logNewOverloads() {}
    virtual void logSummary() const = 0;

    CardFacts facts;
};

} // namespace zv::audio
