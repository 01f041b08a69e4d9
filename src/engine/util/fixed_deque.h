#pragma once

#include <cstddef>
#include <vector>

namespace zv {

/// A double-ended queue that holds at most the capacity it was made with, in memory taken once, so that
/// adding and removing at either end never allocates. Its owner keeps it within that capacity: adding to a
/// full one drops nothing and is a fault.
template <typename T>
class FixedDeque {
public:
    FixedDeque() = default;
    explicit FixedDeque(std::size_t capacity) : slots_(roundedUp(capacity)), mask_(slots_.size() - 1) {}

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] bool full() const noexcept { return size_ == slots_.size(); }

    /// The `index`th from the front.
    [[nodiscard]] T& operator[](std::size_t index) noexcept { return slots_[(first_ + index) & mask_]; }
    [[nodiscard]] const T& operator[](std::size_t index) const noexcept { return slots_[(first_ + index) & mask_]; }
    [[nodiscard]] T& front() noexcept { return (*this)[0]; }
    [[nodiscard]] T& back() noexcept { return (*this)[size_ - 1]; }

    void push_back(const T& value) noexcept {
        slots_[(first_ + size_) & mask_] = value;
        ++size_;
    }
    void push_front(const T& value) noexcept {
        first_ = (first_ - 1) & mask_;
        slots_[first_] = value;
        ++size_;
    }
    void pop_back() noexcept { --size_; }
    void pop_front() noexcept {
        first_ = (first_ + 1) & mask_;
        --size_;
    }

private:
    static std::size_t roundedUp(std::size_t capacity) {
        std::size_t slots = 1;
        while (slots < capacity) slots *= 2;
        return slots;
    }

    std::vector<T> slots_;
    std::size_t mask_ = 0;
    std::size_t first_ = 0;
    std::size_t size_ = 0;
};

} // namespace zv
