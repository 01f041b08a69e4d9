#include "engine/wire/part_joiner.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <ranges>

namespace zv {
namespace {

using Slot = zv_pjoin::Slot;

Slot& slotToReuse(zv_pjoin& joiner) {
    for (Slot& slot : std::views::reverse(joiner.slots)) {
        if (!slot.inUse) return slot;
    }
    return *std::ranges::min_element(joiner.slots, {}, &Slot::lastTouch);
}

Slot& slotFor(zv_pjoin& joiner, FrameType type, const zv_audio_msg& part) {
    for (Slot& slot : joiner.slots) {
        if (slot.inUse && slot.type == type && slot.head.index == part.index) return slot;
    }
    Slot& slot = slotToReuse(joiner);
    slot.inUse = true;
    slot.type = type;
    slot.head = {.index = part.index,
                 .frames = part.frames,
                 .flags = part.flags,
                 .takeStamp = part.takeStamp,
                 .codec = part.codec,
                 .total = part.total};
    slot.receivedBytes = 0;
    slot.received.reset();
    return slot;
}

void store(Slot& slot, const zv_audio_msg& part) {
    std::ranges::copy(part.packed, slot.data.begin() + part.partOffset);
    for (std::size_t byte = part.partOffset; byte < part.partOffset + part.packed.size(); ++byte) {
        if (!slot.received[byte]) ++slot.receivedBytes;
        slot.received[byte] = true;
    }
}

int refuse(zv_pjoin& joiner) {
    ++joiner.partsRefused;
    return -1;
}

} // namespace

ZV_SESSION_ROUND_CODE int zv_pjoin_add(zv_pjoin& joiner, FrameType type, const zv_audio_msg& part,
                                       zv_audio_msg& whole) noexcept {
    if (part.codec == 0) return -1;
    if (!part.partial) {
        whole = part;
        return 1;
    }
    // Before a slot is chosen, so that a part which can never be stored displaces nothing.
    if (part.total > kMaxPackedBlockBytes || part.partOffset + part.packed.size() > part.total) return refuse(joiner);

    Slot& slot = slotFor(joiner, type, part);
    const zv_audio_msg& head = slot.head;
    if (head.total != part.total || head.codec != part.codec || head.frames != part.frames) return refuse(joiner);
    slot.lastTouch = ++joiner.partsStored;
    store(slot, part);
    if (slot.receivedBytes < head.total) return 0;

    slot.inUse = false;
    whole = head;
    return splitPackedBlock(type, ByteView(slot.data).first(head.total), whole) ? 1 : refuse(joiner);
}

} // namespace zv
