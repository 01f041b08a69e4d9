#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zv {

/// What the running engine really uses, as opposed to what was chosen. An applied change is checked against it.
struct ZVAudioNow {
    std::optional<QString> outUID;
    std::vector<int> outCh;
    std::optional<QString> inUID;
    std::vector<int> inCh;
    std::optional<int> bufferFrames;
    std::optional<int> sampleRate;
    std::optional<int> bufferAsked;

    // All three are absent when the engine has no talk path.
    std::optional<bool> talkMissing;
    std::optional<double> talkPeak;
    std::optional<double> talkRMS;

    /// The length of one buffer.
    [[nodiscard]] std::optional<double> latencyMs() const {
        if (!(bufferFrames > 0 && sampleRate > 0)) return std::nullopt;
        return *bufferFrames * 1000.0 / *sampleRate;
    }

    [[nodiscard]] bool bufferRefused() const { return bufferAsked && bufferFrames && bufferAsked != bufferFrames; }

    bool operator==(const ZVAudioNow&) const = default;
};

} // namespace zv
