#pragma once

#include "engine/meters/meter_block.h"
#include "engine/meters/meter_group.h"
#include "engine/meters/meter_history.h"
#include "engine/util/bytes.h"
#include "engine/util/clock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zv {

/// Turns what the audio callback measured into decibel readings and publishes them.
/// The callback feeds the two groups; everything else belongs to the network thread.
class EngineMeterHub {
public:
    /// With a path the block lies in that file, for other processes to map. Null when the file cannot be mapped.
    static std::unique_ptr<EngineMeterHub> create(std::uint32_t rate, const std::string& path);

    [[nodiscard]] MeterGroup& inputGroup() noexcept { return sources_[0].group; }
    [[nodiscard]] MeterGroup& outputGroup() noexcept { return sources_[1].group; }
    [[nodiscard]] const zv_meter_block& block() const noexcept { return *block_; }
    [[nodiscard]] const MeterReadings& readings() const noexcept { return readings_; }

    void setGainReduction(float decibels);
    void setMuted(bool muted);
    /// No bands clear the spectrum.
    void setSpectrum(ByteView bands, Ticks now);

    /// Collects the groups' entries and, at most 60 times a second unless forced, publishes.
    void tick(Ticks now, bool force = false);

private:
    struct Member {
        std::size_t point = 0;
        std::size_t channel = 0;
    };

    struct Source {
        MeterGroup group;
        std::span<const Member> members;
        MeterHistory history;
        bool updated = false;
    };

    static const std::array<Member, 4> kInputMembers;
    static const std::array<Member, 5> kOutputMembers;

    EngineMeterHub(std::uint32_t rate, std::shared_ptr<zv_meter_block> block);

    static void collect(Source& source);
    void measure(Source& source, Ticks now);
    void publish(Ticks now);

    std::uint32_t rate_;
    std::shared_ptr<zv_meter_block> block_;
    std::array<Source, 2> sources_;
    MeterReadings readings_;
    bool changed_ = false;
    Ticks lastPublication_ = 0;
};

inline void zv_mhub_gr(EngineMeterHub& hub, float decibels) {
    hub.setGainReduction(decibels);
}

} // namespace zv
