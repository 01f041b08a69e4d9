#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace zv::memory {

/// The last few of something, oldest first. Adding to a full list drops its oldest.
template <class Item, std::size_t Capacity>
class Recent {
public:
    void add(const Item& item) {
        if (full()) {
            std::shift_left(begin(), end(), 1);
            --size_;
        }
        items_[size_++] = item;
    }

    template <class Predicate>
    void removeIf(Predicate predicate) {
        size_ = static_cast<std::size_t>(std::remove_if(begin(), end(), predicate) - begin());
    }

    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] bool full() const { return size_ == Capacity; }

    /// Null in an empty list.
    [[nodiscard]] Item* newest() { return empty() ? nullptr : end() - 1; }
    [[nodiscard]] const Item* newest() const { return empty() ? nullptr : end() - 1; }

    [[nodiscard]] Item* begin() { return items_.data(); }
    [[nodiscard]] Item* end() { return items_.data() + size_; }
    [[nodiscard]] const Item* begin() const { return items_.data(); }
    [[nodiscard]] const Item* end() const { return items_.data() + size_; }

private:
    std::array<Item, Capacity> items_{};
    std::size_t size_ = 0;
};

} // namespace zv::memory
