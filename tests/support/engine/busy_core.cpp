#include "support/engine/busy_core.h"

#include "support/basics/wait.h"

#include <stdexcept>

namespace zv::test {
namespace {

constexpr std::uint64_t kBeatFrames = 188 * CoreRig::kBufferFrames;
constexpr std::uint64_t kSongFrames = 40 * kBeatFrames;
constexpr std::uint64_t kFirstIndex = 1000 * kBeatFrames;
constexpr std::uint64_t kSecondPass = kFirstIndex + kSongFrames;
constexpr std::uint64_t kFramesToFindThePlace = 8 * kBeatFrames;
constexpr std::uint64_t kWithheldFrames = CoreRig::kRate / 3;

constexpr const char* kEveryEffect = "reverb=0.8\nrv_type=hall\nrv_lo=0.3\ndelay=0.6\ndl_type=pingpong\ndl_lo=0.3\n"
                                     "dl_rv=0.5\ncomp=0.8\neq_hp_f=0.3\neq_lo_g=0.7\neq_mid_g=0.3\neq_hi_g=0.7\n"
                                     "music=0.7\npan_voice=-20\n";

std::uint64_t placeOf(std::uint64_t index) {
    return (index - kFirstIndex) % kSongFrames;
}

standin::FrameBytes beatAt(std::uint64_t index) {
    using namespace core::producer_stat;
    std::array<std::uint64_t, memoryJumpIndex + 1> extras{};
    extras[gridAnchor] = index;
    extras[gridPeriod] = kBeatFrames << 16;
    extras[gridBeat] = placeOf(index) / kBeatFrames;
    extras[rolling] = 1;
    extras[doubledMemoryEpoch] = 2;
    extras[memoryJumpIndex] = index - placeOf(index);
    return standin::statFrame({}, extras);
}

zv_mem_stat memoryFigures(const zv_perf& perf) {
    zv_mem_stat figures;
    zv_pmem_stat(perf.memory.get(), figures);
    return figures;
}

} // namespace

BusyCore::BusyCore()
    : rig_(0,
           [](zv_perf& perf) {
               zv_perf_mem_on(perf);
               zv_perf_meters_on(perf, "");
           }),
      index_(kFirstIndex) {
    zv_perf& perf = *rig_.perf;
    zv_perf_set_in_gain_db(perf, 3);
    perf.control.applyPreset(kEveryEffect);
    perf.capture.stereo = true;
    perf.meters.performerWantsSpectrum = true;
    rig_.track = [](std::uint64_t index) { return standin::testSong(placeOf(index)); };
    rig_.receive(standin::welcomeFrame(CoreRig::plainWelcome()));
    while (index_ < kSecondPass + kFramesToFindThePlace) play(true, {});
}

bool BusyCore::step(const std::function<void(const std::function<void()>&)>& aroundCallback) {
    play(index_ / kWithheldFrames % 2 == 0, aroundCallback);
    return index_ < kSecondPass + kSongFrames - kFramesToFindThePlace;
}

void BusyCore::play(bool delivered, const std::function<void(const std::function<void()>&)>& aroundCallback) {
    if (index_ % kBeatFrames == 0) {
        letMemoryCatchUp();
        rig_.receive(beatAt(index_));
    }
    if (delivered) {
        rig_.receiveMinus(index_, CoreRig::kBufferFrames);
        deliveredFrames_ += CoreRig::kBufferFrames;
    }
    index_ += CoreRig::kBufferFrames;
    zv_pmix_talk_write(rig_.perf->mix, std::vector<float>(CoreRig::kBufferFrames, 0.1F));
    rig_.cycle(aroundCallback);
    zv_perf_poll(*rig_.perf, rig_.now);
}

/// The rig runs far faster than a card, and the memory works on a thread of its own.
void BusyCore::letMemoryCatchUp() const {
    if (!waitUntil([&] { return memoryFigures(*rig_.perf).liveFrames >= deliveredFrames_; })) {
        throw std::runtime_error("the memory has stopped taking frames");
    }
}

std::uint64_t BusyCore::substitutedFrames() const {
    return memoryFigures(*rig_.perf).filledFrames;
}

} // namespace zv::test
