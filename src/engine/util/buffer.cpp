#include "engine/util/buffer.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zv {
namespace {

constexpr std::size_t kFirstCapacity = 64 * 1024;

void moveUnreadToFront(zv_buf& buffer) {
    if (buffer.readOffset == 0) return;
    std::memmove(buffer.memory.data(), buffer.unread().data(), buffer.size());
    buffer.endOffset -= buffer.readOffset;
    buffer.readOffset = 0;
}

} // namespace

ZV_SESSION_ROUND_CODE ByteSpan zv_buf_reserve(zv_buf& buffer, std::size_t count) {
    const auto fits = [&] { return buffer.endOffset + count <= buffer.memory.size(); };
    if (!fits()) moveUnreadToFront(buffer);
    if (!fits()) buffer.memory.resize(std::max(kFirstCapacity, std::bit_ceil(buffer.endOffset + count)));
    return ByteSpan(buffer.memory).subspan(buffer.endOffset, count);
}

ZV_SESSION_ROUND_CODE void zv_buf_commit(zv_buf& buffer, std::size_t count) noexcept {
    buffer.endOffset += count;
}

void zv_buf_put(zv_buf& buffer, ByteView bytes) {
    std::ranges::copy(bytes, zv_buf_reserve(buffer, bytes.size()).begin());
    zv_buf_commit(buffer, bytes.size());
}

ZV_SESSION_ROUND_CODE void zv_buf_consume(zv_buf& buffer, std::size_t count) noexcept {
    if (count >= buffer.size()) {
        zv_buf_clear(buffer);
    } else {
        buffer.readOffset += count;
    }
}

void zv_buf_clear(zv_buf& buffer) noexcept {
    buffer.readOffset = 0;
    buffer.endOffset = 0;
}

void zv_buf_free(zv_buf& buffer) noexcept {
    buffer = {};
}

} // namespace zv
