#pragma once

/// The JSON file beside each segment. It is read back by searching for its keys, so its spacing is part of the format.

#include "engine/blackbox/segment.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::blackbox {

struct Sidecar {
    /// What a remnant was cut from; the range counts from that segment's first frame.
    struct Origin {
        std::string file;
        zv_range range;
    };

    std::string file;
    std::uint32_t sampleRate = 0;
    std::string card;
    std::uint32_t cardEpoch = 0;
    std::uint64_t c0 = 0;
    std::int32_t compensation = 0;
    std::uint64_t frames = 0;
    std::vector<Span> spans; ///< Their ends are not stored.
    std::vector<Gap> gaps;
    std::optional<Origin> trimmedFrom; ///< Written only.
};

[[nodiscard]] std::string formatSidecar(const Sidecar& sidecar);

/// Nothing when the position or the sessions are missing or damaged. A damaged gap list only ends early.
[[nodiscard]] std::optional<Sidecar> parseSidecar(std::string_view text);

/// The longest sidecar that is read; the blackbox writes none longer.
inline constexpr std::size_t kMaxSidecarBytes = 262'143;

/// The sidecar of the segment at `audioPath`; nothing with errno EFBIG when it is longer than `kMaxSidecarBytes`.
[[nodiscard]] std::optional<Sidecar> readSidecar(const std::string& audioPath);

} // namespace zv::blackbox
