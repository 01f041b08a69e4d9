#pragma once

#include <cstdint>
#include <string>

namespace zv::core {

/// All in frames of the session's rate: the card's, or the project's when the engine converts.
struct SessionFormat {
    std::uint32_t rate = 0;
    std::uint32_t jitterFrames = 0; ///< Our own J.
    std::int32_t compensation = 0;  ///< C
    std::uint32_t bufferFrames = 0;
    std::string cardName;

    [[nodiscard]] double seconds(auto frames) const { return static_cast<double>(frames) / rate; }
    [[nodiscard]] double milliseconds(auto frames) const { return seconds(frames) * 1000; }
};

} // namespace zv::core
