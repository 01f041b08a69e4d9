#include "engine/blackbox/inventory_queue.h"

#include "engine/util/cycle_code.h"

namespace zv {

std::unique_ptr<zv_binv_tx> zv_binv_tx_new() {
    return std::make_unique<zv_binv_tx>();
}

void zv_binv_tx_reset(zv_binv_tx* queue) {
    if (queue == nullptr) return;
    const std::lock_guard lock(queue->mutex);
    ++queue->generation;
    queue->messages.clear();
    queue->hasMessages = false;
}

int zv_binv_tx_push(zv_binv_tx& queue, std::uint32_t generation, const zv_binv_msg& message) {
    const std::lock_guard lock(queue.mutex);
    if (generation != queue.generation || queue.messages.size() == zv_binv_tx::kCapacity) return -1;
    queue.messages.push_back(message);
    queue.hasMessages = true;
    return 0;
}

ZV_SESSION_ROUND_CODE std::optional<zv_binv_msg> zv_binv_tx_peek(zv_binv_tx& queue) {
    // The sender asks every round; a message that comes meanwhile waits for the next.
    if (!queue.hasMessages) return std::nullopt;
    const std::lock_guard lock(queue.mutex);
    if (queue.messages.empty()) return std::nullopt;
    return queue.messages.front();
}

void zv_binv_tx_drop(zv_binv_tx& queue) {
    const std::lock_guard lock(queue.mutex);
    if (!queue.messages.empty()) queue.messages.pop_front();
    queue.hasMessages = !queue.messages.empty();
}

} // namespace zv
