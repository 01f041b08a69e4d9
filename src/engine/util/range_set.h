#pragma once

/// Sets of half-open ranges of card frames or tags, kept sorted, disjoint and merged.
/// Neither kind has a lock: whoever owns the record that holds a set guards it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zv {

/// The positions [from, to).
struct zv_range {
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    [[nodiscard]] constexpr bool empty() const { return from >= to; }
    [[nodiscard]] constexpr std::uint64_t length() const { return empty() ? 0 : to - from; }
    [[nodiscard]] constexpr bool contains(std::uint64_t position) const { return from <= position && position < to; }
    [[nodiscard]] constexpr zv_range clippedTo(zv_range bounds) const {
        return {from > bounds.from ? from : bounds.from, to < bounds.to ? to : bounds.to};
    }
    bool operator==(const zv_range&) const = default;
};

/// The `to` of a range without an upper bound.
inline constexpr std::uint64_t kNoUpperBound = std::numeric_limits<std::uint64_t>::max();

/// A set of at most 128 ranges. A plain value that never allocates.
struct zv_rs {
    static constexpr std::int32_t kCapacity = 128;

    std::int32_t count = 0;
    std::int32_t overflow = 0; ///< How often an operation gave something up because the set was full.
    std::array<zv_range, kCapacity> ranges{};

    [[nodiscard]] const zv_range* begin() const { return ranges.data(); }
    [[nodiscard]] const zv_range* end() const { return ranges.data() + count; }
};

void zv_rs_clear(zv_rs& set);

/// Returns 0, or -1 and leaves the ranges as they were when they would not fit.
int zv_rs_add(zv_rs& set, std::uint64_t from, std::uint64_t to);

/// Removes [from, to). Splitting a range of a full set drops its highest range.
void zv_rs_cut(zv_rs& set, std::uint64_t from, std::uint64_t to);

/// Keeps only what lies inside [from, to).
void zv_rs_keep(zv_rs& set, std::uint64_t from, std::uint64_t to);

/// Whether [from, to) is not empty and lies wholly in the set.
[[nodiscard]] bool zv_rs_covers(const zv_rs& set, std::uint64_t from, std::uint64_t to);

[[nodiscard]] std::uint64_t zv_rs_total(const zv_rs& set);

/// How many positions of `bounds` are in the set.
[[nodiscard]] std::uint64_t zv_rs_total_in(const zv_rs& set, zv_range bounds);

/// Adds every range of `source` that fits. Returns -1 when any did not.
int zv_rs_union(zv_rs& destination, const zv_rs& source);

/// A set that grows to 16,384 ranges.
struct zv_rsg {
    static constexpr std::size_t kCapacity = 16'384;

    std::vector<zv_range> ranges;
    std::int32_t overflow = 0;
    std::uint64_t written = 0; ///< How many ranges additions have written or shifted in place: the work they cost.
};

/// Returns 0, or -1 and leaves the ranges as they were when they would not fit.
int zv_rsg_add(zv_rsg& set, std::uint64_t from, std::uint64_t to);

/// Adds ranges that ascend, none beginning before the end of the one before it, with the result of `zv_rsg_add` for
/// each in turn, in one pass over the set: work in proportion to the two lists, where each addition one at a time may
/// shift all the ranges after it. Returns the `from` of the first range that did not fit, if any did not.
[[nodiscard]] std::optional<std::uint64_t> zv_rsg_add_ascending(zv_rsg& set, std::span<const zv_range> ascending);

[[nodiscard]] std::uint64_t zv_rsg_total(const zv_rsg& set);

/// Empties the set and releases its memory.
void zv_rsg_free(zv_rsg& set);

} // namespace zv
