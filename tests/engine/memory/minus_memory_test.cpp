#include "engine/memory/minus_memory.h"
#include "engine/memory/song.h"
#include "engine/memory/store.h"
#include "engine/memory/store_parameters.h"
#include "support/basics/wait.h"

#include <gtest/gtest.h>

namespace zv::memory {
namespace {

using test::kRate;

zv_mem_stat figuresOf(const MinusMemoryPtr& memory) {
    zv_mem_stat figures;
    zv_pmem_stat(memory.get(), figures);
    return figures;
}

TEST(MinusMemory, FillsAGapFromItsOwnThreadAndForgetsOnRequest) {
    constexpr std::int64_t kBeat = kRate / 2;
    const std::vector<Frame> song = test::composeSong(1, 9 * kRate);
    const MinusMemoryPtr memory = zv_pmem_new(kRate, nullptr);
    Index index = 0;
    const auto play = [&](std::int64_t firstBeat, std::int64_t endBeat) {
        const Index jump = index;
        for (std::int64_t beat = firstBeat; beat < endBeat; ++beat) {
            zv_pmem_grid_ep(memory.get(), index, kBeat << 16, beat, true, 1, jump);
            zv_pmem_minus(memory.get(), index, &song[asSize(beat * kBeat)].left, kBeat);
            index += kBeat;
            ASSERT_TRUE(test::waitUntil([&] {
                const zv_mem_stat figures = figuresOf(memory);
                return figures.liveFrames == asSize(index) &&
                       static_cast<Index>(figures.drainPosition) >= index - 3 * kRate;
            }));
        }
    };
    play(0, 18);
    play(2, 7);

    const auto playGap = [&] {
        std::vector<Frame> block(256);
        const std::vector<std::uint8_t> missing(block.size() + zv_pmem_look(memory.get()), 1);
        zv_pmem_rt(memory.get(), index, &block.front().left, 256, missing.data(), zv_pmem_look(memory.get()));
        return block.back().left;
    };
    EXPECT_EQ(playGap(), song[7 * kBeat + 255].left);
    zv_pmem_reset_why(memory.get(), nullptr);
    EXPECT_EQ(playGap(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return figuresOf(memory).pages == 0; }));
    EXPECT_EQ(zv_pmem_qdrop(memory.get()), 0U);
}

TEST(MinusMemory, SurvivesAnyNumbersFromThePeer) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const MinusMemoryPtr memory = zv_pmem_new(kRate, nullptr);
    const std::vector<float> samples(2048, NAN);
    std::uint64_t handedOver = 0;
    for (const std::int64_t index : {kNone, 0L, kLargestPosition, kMax}) {
        for (const std::int64_t number : {kNone, 1L, kLargestPosition, kMax})
            zv_pmem_grid_ep(memory.get(), index, number, number, true, number, index);
        zv_pmem_minus(memory.get(), index, samples.data(), 1024);
        if (index == 0 || index == kLargestPosition) handedOver += 1024;
    }
    EXPECT_TRUE(test::waitUntil([&] { return figuresOf(memory).liveFrames == handedOver; }));
}

TEST(MinusMemory, NeverFitsAndIsNeverMadeWithAHoldThatNoRingCanKeep) {
    for (const std::int64_t hold : {-1L, std::numeric_limits<std::int64_t>::min(), std::int64_t{1} << 62,
                                    std::numeric_limits<std::int64_t>::max()}) {
        zv_mem_par parameters = zv_mem_par_default(kRate);
        parameters.holdFrames = hold;
        EXPECT_EQ(zv_mem_need_bytes(parameters), std::numeric_limits<std::uint64_t>::max()) << hold;
        EXPECT_EQ(zv_pmem_fit(parameters, 1'000'000'000), -1) << hold;
        EXPECT_EQ(zv_mem_new(parameters), nullptr) << hold;
    }
}

TEST(MinusMemory, ShortensItselfToFitTheRamOrStaysOff) {
    zv_mem_par parameters = zv_mem_par_default(kRate);
    EXPECT_EQ(zv_mem_need_bytes(parameters), 701'879'840U);
    EXPECT_EQ(zv_pmem_fit(parameters, 0), 0);
    EXPECT_EQ(zv_pmem_fit(parameters, 1'000'000'000), 1);
    EXPECT_EQ(zv_mem_need_bytes(parameters), 475'365'536U);

    zv_pmem_avail_hook = []() -> std::uint64_t { return 100'000'000; };
    EXPECT_EQ(zv_pmem_new(kRate, nullptr), nullptr);
    zv_pmem_avail_hook = nullptr;
}

} // namespace
} // namespace zv::memory
