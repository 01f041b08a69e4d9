#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace zv::memory {

/// A queue from one thread to one other that works in place; neither waits. `Capacity` is a power of two.
template <class Item, std::uint32_t Capacity>
class SpscRing {
public:
    /// Writer: the item to fill before `commit`, or null when the ring is full.
    [[nodiscard]] Item* reserve() noexcept {
        return written_ - read_ == Capacity ? nullptr : &items_[written_ % Capacity];
    }
    void commit() noexcept { ++written_; }

    /// Reader: the oldest item, which stays until `pop`, or null.
    [[nodiscard]] Item* front() noexcept { return written_ == read_ ? nullptr : &items_[read_ % Capacity]; }
    void pop() noexcept { ++read_; }

private:
    std::array<Item, Capacity> items_{};
    std::atomic<std::uint32_t> written_{0};
    std::atomic<std::uint32_t> read_{0};
};

} // namespace zv::memory
