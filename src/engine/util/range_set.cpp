#include "engine/util/range_set.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <span>

namespace zv {
namespace {

/// An addition: `merged` takes the place of the `replaced` ranges from index `first` on.
struct Merge {
    std::ptrdiff_t first;
    std::ptrdiff_t replaced;
    zv_range merged;
};

Merge planMerge(std::span<const zv_range> ranges, zv_range added) {
    const auto first = std::partition_point(ranges.begin(), ranges.end(),
                                            [&](const zv_range& range) { return range.to < added.from; });
    auto last = first;
    for (; last != ranges.end() && last->from <= added.to; ++last)
        added = {std::min(added.from, last->from), std::max(added.to, last->to)};
    return {first - ranges.begin(), last - first, added};
}

std::uint64_t totalIn(std::span<const zv_range> ranges, zv_range bounds) {
    std::uint64_t total = 0;
    for (const zv_range& range : ranges) total += range.clippedTo(bounds).length();
    return total;
}

void append(zv_rs& set, zv_range range) {
    if (range.empty()) return;
    if (set.count == zv_rs::kCapacity)
        ++set.overflow;
    else
        set.ranges[static_cast<std::size_t>(set.count++)] = range;
}

} // namespace

void zv_rs_clear(zv_rs& set) {
    set.count = 0;
    set.overflow = 0;
}

int zv_rs_add(zv_rs& set, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return 0;
    const Merge merge = planMerge({set.begin(), set.end()}, {from, to});
    if (merge.replaced == 0 && set.count == zv_rs::kCapacity) {
        ++set.overflow;
        return -1;
    }
    zv_range* const slot = set.ranges.data() + merge.first;
    zv_range* const end = set.ranges.data() + set.count;
    if (merge.replaced == 0)
        std::copy_backward(slot, end, end + 1);
    else if (merge.replaced > 1)
        std::copy(slot + merge.replaced, end, slot + 1);
    *slot = merge.merged;
    set.count += 1 - static_cast<std::int32_t>(merge.replaced);
    return 0;
}

void zv_rs_cut(zv_rs& set, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    const zv_rs before = set;
    set.count = 0;
    for (const zv_range& range : before) {
        append(set, range.clippedTo({0, from}));
        append(set, range.clippedTo({to, kNoUpperBound}));
    }
}

void zv_rs_keep(zv_rs& set, std::uint64_t from, std::uint64_t to) {
    const std::span<const zv_range> before(set.begin(), set.end());
    set.count = 0;
    for (const zv_range& range : before) append(set, range.clippedTo({from, to}));
}

bool zv_rs_covers(const zv_rs& set, std::uint64_t from, std::uint64_t to) {
    return from < to && zv_rs_total_in(set, {from, to}) == to - from;
}

ZV_TURN_CODE std::uint64_t zv_rs_total(const zv_rs& set) {
    return zv_rs_total_in(set, {0, kNoUpperBound});
}

std::uint64_t zv_rs_total_in(const zv_rs& set, zv_range bounds) {
    return totalIn({set.begin(), set.end()}, bounds);
}

int zv_rs_union(zv_rs& destination, const zv_rs& source) {
    int result = 0;
    for (const zv_range& range : source) {
        if (zv_rs_add(destination, range.from, range.to) != 0) result = -1;
    }
    return result;
}

int zv_rsg_add(zv_rsg& set, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return 0;
    const Merge merge = planMerge(set.ranges, {from, to});
    if (merge.replaced == 0 && set.ranges.size() == zv_rsg::kCapacity) {
        ++set.overflow;
        return -1;
    }
    const auto slot = set.ranges.begin() + merge.first;
    set.written += set.ranges.size() - static_cast<std::size_t>(merge.first) + 1;
    set.ranges.insert(set.ranges.erase(slot, slot + merge.replaced), merge.merged);
    return 0;
}

std::optional<std::uint64_t> zv_rsg_add_ascending(zv_rsg& set, std::span<const zv_range> ascending) {
    std::vector<zv_range> result;
    result.reserve(std::min(set.ranges.size() + ascending.size(), zv_rsg::kCapacity));
    auto held = set.ranges.cbegin();
    const auto heldEnd = set.ranges.cend();
    std::optional<std::uint64_t> firstRefused;
    for (const zv_range& added : ascending) {
        if (added.empty()) continue;
        while (held != heldEnd && held->to < added.from) result.push_back(*held++);
        // Each range in `result` began before this one, so only the last can reach it.
        const bool joinsLast = !result.empty() && result.back().to >= added.from;
        zv_range merged = joinsLast ? zv_range{result.back().from, std::max(result.back().to, added.to)} : added;
        const auto firstJoined = held;
        for (; held != heldEnd && held->from <= merged.to; ++held)
            merged = {std::min(merged.from, held->from), std::max(merged.to, held->to)};
        const bool replacesAny = joinsLast || held != firstJoined;
        if (!replacesAny && result.size() + static_cast<std::size_t>(heldEnd - held) == zv_rsg::kCapacity) {
            ++set.overflow;
            if (!firstRefused) firstRefused = added.from;
        } else if (joinsLast) {
            result.back() = merged;
        } else {
            result.push_back(merged);
        }
    }
    result.insert(result.end(), held, heldEnd);
    set.written += result.size();
    set.ranges = std::move(result);
    return firstRefused;
}

std::uint64_t zv_rsg_total(const zv_rsg& set) {
    return totalIn(set.ranges, {0, kNoUpperBound});
}

void zv_rsg_free(zv_rsg& set) {
    set = {};
}

} // namespace zv
