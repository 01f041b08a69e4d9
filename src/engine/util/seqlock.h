#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace zv {

/// Hands a small value from one writing thread to any reader, and neither ever waits: the counter is odd
/// while the value changes, and a reader that saw it move tries again a bounded number of times.
template <typename Value>
    requires std::is_trivially_copyable_v<Value>
class SeqLock {
public:
    SeqLock() noexcept { store(Value{}); }

    /// One thread only.
    void store(const Value& value) noexcept {
        Words plain{};
        std::memcpy(plain.data(), &value, sizeof value);
        // Relaxed: only this thread writes the counter, so it reads back its own last value.
        const std::uint32_t before = counter_.load(std::memory_order_relaxed);
        // Relaxed: the release of the first word below keeps this odd count before it, so a reader that sees
        // any new word also sees the count move.
        counter_.store(before + 1, std::memory_order_relaxed);
        // Release, word by word: a fence would do the same for all of them at once, but each word's own release
        // is what the reader's acquire of that word pairs with.
        for (std::size_t word = 0; word < kWords; ++word) words_[word].store(plain[word], std::memory_order_release);
        // Release: a reader that acquires this even count sees every word of this value.
        counter_.store(before + 2, std::memory_order_release);
    }

    /// Nothing when every try met the writer.
    [[nodiscard]] std::optional<Value> load(int tries) const noexcept {
        for (; tries > 0; --tries) {
            // Acquire: the words read below are at least those of the value that ended with this count, and
            // none of their loads moves above it.
            const std::uint32_t before = counter_.load(std::memory_order_acquire);
            Words plain{};
            // Acquire, word by word: a word of a newer store brings that store's odd count with it, and keeps
            // the second look at the counter below from moving above the words.
            for (std::size_t word = 0; word < kWords; ++word)
                plain[word] = words_[word].load(std::memory_order_acquire);
            // Relaxed: the acquires above already order it, and it only has to see whether the count moved.
            if (before % 2 != 0 || counter_.load(std::memory_order_relaxed) != before) continue;
            Value value;
            std::memcpy(static_cast<void*>(&value), plain.data(), sizeof value);
            return value;
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kWords = (sizeof(Value) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
    using Words = std::array<std::uint64_t, kWords>;

    std::atomic<std::uint32_t> counter_{0};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

} // namespace zv
