#include "engine/memory/stream_ring.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zv::memory {
namespace {

/// The ring as its slots are, walked index by index: what every range call must come to.
struct SlotByIndex {
    explicit SlotByIndex(std::int64_t length) : samples(asSize(length)), present(asSize(length)) {}

    std::size_t slotOf(Index index) const { return asSize(index & (std::ssize(samples) - 1)); }

    std::vector<float> samples;
    std::vector<bool> present;
};

/// Random ranges on a small ring, most of them across its end, some longer than it and some empty or reversed, with
/// each call's answer and the whole ring compared with the walk index by index after every call.
TEST(StreamRing, EveryRangeCallDoesWhatItsWalkIndexByIndexDoes) {
    constexpr std::int64_t kLength = 16;
    StreamRing<float> ring(kLength);
    SlotByIndex model(kLength);
    std::mt19937_64 random(7);
    const auto pick = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };

    for (int step = 0; step < 20'000; ++step) {
        const Index from = pick(-3 * kLength, 5 * kLength);
        const std::int64_t count = pick(-2, 3 * kLength);
        const Index to = from + count;
        const std::size_t size = asSize(std::max<std::int64_t>(count, 0));
        SCOPED_TRACE(testing::Message() << "step " << step << ", [" << from << ", " << to << ")");

        switch (pick(0, 5)) {
        case 0: {
            std::vector<float> values(size);
            for (float& value : values) value = static_cast<float>(pick(1, 1'000));
            ring.putAll(from, std::span<const float>(values));
            for (std::size_t i = 0; i < size; ++i) {
                model.samples[model.slotOf(from + static_cast<Index>(i))] = values[i];
                model.present[model.slotOf(from + static_cast<Index>(i))] = true;
            }
            break;
        }
        case 1: {
            struct Pair {
                float left;
                float right;
            };
            std::vector<Pair> pairs(size);
            for (Pair& pair : pairs) pair = {static_cast<float>(pick(0, 9)), static_cast<float>(pick(0, 9))};
            ring.putAll(from, std::span<const Pair>(pairs), [](const Pair& pair) { return pair.left - pair.right; });
            for (std::size_t i = 0; i < size; ++i) {
                model.samples[model.slotOf(from + static_cast<Index>(i))] = pairs[i].left - pairs[i].right;
                model.present[model.slotOf(from + static_cast<Index>(i))] = true;
            }
            break;
        }
        case 2:
            ring.forget(from, to);
            for (Index index = from; index < std::min(to, from + kLength); ++index)
                model.present[model.slotOf(index)] = false;
            break;
        case 3: {
            std::int64_t expected = 0;
            for (Index index = from; index < to; ++index) expected += model.present[model.slotOf(index)] ? 1 : 0;
            EXPECT_EQ(ring.countPresent(from, to), expected);
            Index end = from;
            while (end < to && model.present[model.slotOf(end)] == model.present[model.slotOf(from)]) ++end;
            EXPECT_EQ(ring.endOfRun(from, to), end);
            break;
        }
        default: {
            std::vector<float> read(size, -1.0F);
            std::vector<float> heard(size, -1.0F);
            ring.read(from, read);
            ring.readPresent(from, heard, -2.0F);
            for (std::size_t i = 0; i < size; ++i) {
                const std::size_t slot = model.slotOf(from + static_cast<Index>(i));
                EXPECT_EQ(read[i], model.samples[slot]) << "read, frame " << i;
                EXPECT_EQ(heard[i], model.present[slot] ? model.samples[slot] : -2.0F) << "readPresent, frame " << i;
            }
            break;
        }
        }
        for (Index index = 0; index < kLength; ++index) {
            ASSERT_EQ(ring.has(index), model.present[model.slotOf(index)]) << "slot " << index;
            ASSERT_EQ(ring.at(index), model.samples[model.slotOf(index)]) << "slot " << index;
        }
    }
}

} // namespace
} // namespace zv::memory
