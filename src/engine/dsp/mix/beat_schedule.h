#pragma once

/// Where the producer's beats fall on the backing track. Every number here comes from the peer.

#include <cstdint>
#include <optional>

namespace zv::dsp {

struct Beat {
    std::int64_t position = 0; ///< A backing-track index.
    std::int64_t number = 0;
};

/// Beat `beat + k` falls on `anchor + floor(period * k / 65,536)`.
struct BeatGrid {
    std::int64_t anchor = 0;
    std::int64_t period = 0;
    std::int64_t beat = 0;
    bool running = false;

    [[nodiscard]] bool isValid() const noexcept { return running && period > 0; }
    [[nodiscard]] std::optional<Beat> firstBeatFrom(std::int64_t position) const noexcept;
    /// 0 without a period.
    [[nodiscard]] std::uint32_t tempoMilliBpm(std::uint32_t rate) const noexcept;
};

/// The producer announces a change of tempo before the performer's playback reaches it,
/// so the old grid stays in force until half a beat before the new one's anchor.
class BeatSchedule {
public:
    void setTempoGrid(const BeatGrid& grid) noexcept { tempoGrid_ = grid; }
    /// While there is a click record, the tempo grid is not used.
    void setClickRecord(const std::optional<BeatGrid>& record) noexcept;

    [[nodiscard]] bool hasClickRecord() const noexcept { return click_.has_value(); }
    [[nodiscard]] std::optional<Beat> firstBeatFrom(std::int64_t position) const noexcept;

private:
    BeatGrid tempoGrid_;
    std::optional<BeatGrid> click_;
    BeatGrid previousClick_;
    std::optional<std::int64_t> changeOver_;
};

} // namespace zv::dsp
