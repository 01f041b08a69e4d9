#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv {

/// A queue of mono samples between one writing and one reading thread. Neither waits, and nothing is overwritten.
class SampleRing {
public:
    static constexpr std::size_t kCapacity = 65536;

    [[nodiscard]] std::size_t fill() const noexcept {
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        return written_.load(std::memory_order_acquire) - read;
    }

    [[nodiscard]] bool everWritten() const noexcept { return written_.load(std::memory_order_acquire) > 0; }

    /// Writer. Returns how many samples there was room for.
    std::size_t write(std::span<const float> samples) noexcept {
        const std::uint64_t first = written_.load(std::memory_order_relaxed);
        const std::size_t count = std::min(samples.size(), kCapacity - fill());
        for (std::size_t i = 0; i < count; ++i) samples_[(first + i) % kCapacity] = samples[i];
        written_.store(first + count, std::memory_order_release);
        return count;
    }

    /// Reader. Returns how many samples there were.
    std::size_t read(std::span<float> out) noexcept {
        const std::uint64_t first = read_.load(std::memory_order_relaxed);
        const std::size_t count = std::min(out.size(), fill());
        for (std::size_t i = 0; i < count; ++i) out[i] = samples_[(first + i) % kCapacity];
        read_.store(first + count, std::memory_order_release);
        return count;
    }

    /// Reader. Forgets what is waiting.
    void discard() noexcept { read_.store(written_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::vector<float> samples_ = std::vector<float>(kCapacity);
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};

} // namespace zv
