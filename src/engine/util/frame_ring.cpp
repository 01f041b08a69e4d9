#include "engine/util/frame_ring.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <new>

namespace zv {
namespace {

/// Calls `visit(ringOffset, rangeOffset, count)`, in samples, for each stretch that does not wrap.
void forEachStretch(const zv_fring& ring, std::uint64_t index, std::uint64_t frames, auto visit) {
    for (std::uint64_t done = 0; done < frames;) {
        const std::uint64_t slot = (index + done) & ring.mask;
        const std::uint64_t count = std::min(frames - done, ring.size - slot);
        visit(slot * kStereo, done * kStereo, count * kStereo);
        done += count;
    }
}

} // namespace

int zv_fring_alloc(zv_fring& ring, std::uint64_t frames) noexcept {
    try {
        ring.samples.assign(frames * kStereo, 0.0F);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    ring.size = frames;
    ring.mask = frames - 1;
    return 0;
}

void zv_fring_free(zv_fring& ring) noexcept {
    ring = {};
}

void zv_fring_write(zv_fring& ring, std::uint64_t index, std::span<const float> samples) noexcept {
    forEachStretch(ring, index, samples.size() / kStereo, [&](auto ringOffset, auto offset, auto count) {
        std::copy_n(samples.data() + offset, count, ring.samples.data() + ringOffset);
    });
}

ZV_CYCLE_CODE void zv_fring_read(const zv_fring& ring, std::uint64_t index, std::span<float> samples) noexcept {
    forEachStretch(ring, index, samples.size() / kStereo, [&](auto ringOffset, auto offset, auto count) {
        std::copy_n(ring.samples.data() + ringOffset, count, samples.data() + offset);
    });
}

void zv_fring_zero(zv_fring& ring, std::uint64_t index, std::uint64_t frames) noexcept {
    forEachStretch(ring, index, std::min(frames, ring.size), [&](auto ringOffset, auto, auto count) {
        std::fill_n(ring.samples.data() + ringOffset, count, 0.0F);
    });
}

} // namespace zv
