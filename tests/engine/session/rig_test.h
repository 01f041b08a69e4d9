#pragma once

#include "standins/producer/take_assembly.h"
#include "support/engine/core_rig.h"

#include <gmock/gmock.h>

#include <cstring>

namespace zv::test {

inline constexpr std::uint64_t kT0 = 5'000'000;
inline constexpr std::uint64_t kJ = CoreRig::kJitterFrames;
inline constexpr std::uint64_t kCycle = CoreRig::kBufferFrames;

inline std::vector<zv_audio_msg> takeBlocks(const CoreRig& rig) {
    std::vector<zv_audio_msg> blocks;
    for (const zv_frame& frame : rig.sent(FrameType::take)) EXPECT_EQ(zv_dec_audio(frame, blocks.emplace_back()), 0);
    return blocks;
}

inline standin::TakeAssembly assembledTake(const CoreRig& rig, std::uint64_t t0 = kT0) {
    standin::TakeAssembly take{.t0 = t0};
    for (const zv_audio_msg& block : takeBlocks(rig)) take.add(standin::readTake(block).value());
    return take;
}

/// Whether the take's tags hold the track's very bits.
inline bool holdsTrack(const standin::TakeAssembly& take, const standin::BackingTrack& track, zv_range tags) {
    const std::vector<float> expected = standin::render(track, tags.from, tags.length());
    return tags.to <= take.end() &&
           std::memcmp(&take.samples[2 * (tags.from - take.t0)], expected.data(), expected.size() * sizeof(float)) == 0;
}

/// One cycle of a core that has no card of its own: `input` captured from card frame `frame` on, and as many frames
/// played into `output` two cycles later.
inline void runCardCycle(zv_perf& perf, std::uint64_t frame, std::span<const float> input, std::span<float> output) {
    const auto frames = static_cast<std::uint32_t>(input.size() / kStereo);
    zv_perf_io(perf, {.frames = frames,
                      .output = output,
                      .input = input,
                      .outputTime = static_cast<double>(frame + 2 * frames),
                      .inputTime = static_cast<double>(frame)});
}

inline standin::StereoSample silence(std::uint64_t) {
    return {};
}

inline std::vector<zv_ctl_msg> controlMessages(const CoreRig& rig, std::string_view name) {
    std::vector<zv_ctl_msg> messages;
    for (const zv_frame& frame : rig.sent(FrameType::control)) {
        if (zv_ctl_msg message; zv_dec_ctl(frame, message) == 0 && message.name == name) messages.push_back(message);
    }
    return messages;
}

class WelcomedCore : public testing::Test {
protected:
    WelcomedCore() { rig.receive(standin::welcomeFrame(CoreRig::plainWelcome())); }

    CoreRig rig;
    zv_perf& perf = *rig.perf;
};

} // namespace zv::test
