#include "engine/util/seqlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zv {
namespace {

/// Three words that only one store makes agree, so a reader that mixed two stores would see them differ.
struct Triple {
    std::uint64_t count = 0;
    std::uint64_t twice = 0;
    std::uint64_t inverse = ~std::uint64_t{0};
};

/// The lock itself holds only atomics, which the thread sanitizer never reports. So the writer also fills a plain
/// slot before each store, and a reader reads the slot of the value it got: the memory orders must make that
/// write happen before the read, or the sanitizer reports a race (as it does with every order relaxed).
TEST(SeqLock, ReadersSeeWholeValuesInTheOrderTheyWereStoredWhileTheWriterRuns) {
    SeqLock<Triple> lock;
    constexpr std::uint64_t kStores = 20'000;
    std::vector<std::uint64_t> written(kStores + 1);
    written[0] = ~std::uint64_t{0};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> torn{0}, backwards{0}, unwritten{0}, seen{0};

    constexpr int kReaders = 3;
    std::vector<std::jthread> readers;
    readers.reserve(kReaders);
    for (int reader = 0; reader < kReaders; ++reader) {
        readers.emplace_back([&] {
            std::uint64_t last = 0;
            while (!done.load(std::memory_order_acquire)) {
                const std::optional<Triple> value = lock.load(4);
                if (!value) continue;
                if (value->twice != 2 * value->count || value->inverse != ~value->count) ++torn;
                if (value->count < last) ++backwards;
                if (written[value->count] != value->inverse) ++unwritten;
                last = value->count;
                ++seen;
            }
        });
    }
    for (std::uint64_t count = 1; count <= kStores; ++count) {
        written[count] = ~count;
        lock.store({.count = count, .twice = 2 * count, .inverse = ~count});
    }
    while (seen.load() < 1000) std::this_thread::yield();
    done = true;
    readers.clear();

    EXPECT_EQ(torn.load(), 0U);
    EXPECT_EQ(backwards.load(), 0U);
    EXPECT_EQ(unwritten.load(), 0U);
    const std::optional<Triple> last = lock.load(1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->count, kStores);
}

} // namespace
} // namespace zv
