#pragma once

#include "engine/util/bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

/// A byte queue for network input and output, owned by one thread at a time.
/// It keeps its memory and only grows, so steady traffic does not allocate.
struct zv_buf {
    std::vector<std::uint8_t> memory;
    std::size_t readOffset = 0;
    std::size_t endOffset = 0;

    [[nodiscard]] std::size_t size() const noexcept { return endOffset - readOffset; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    /// Valid until the next reserve, put or free.
    [[nodiscard]] ByteView unread() const noexcept { return {memory.data() + readOffset, size()}; }
    [[nodiscard]] ByteSpan unread() noexcept { return {memory.data() + readOffset, size()}; }
};

/// Room for `count` more bytes; `zv_buf_commit` then says how many of them were written.
ByteSpan zv_buf_reserve(zv_buf& buffer, std::size_t count);
void zv_buf_commit(zv_buf& buffer, std::size_t count) noexcept;
void zv_buf_put(zv_buf& buffer, ByteView bytes);
/// Drops bytes from the front; more than there are empties the buffer.
void zv_buf_consume(zv_buf& buffer, std::size_t count) noexcept;
void zv_buf_clear(zv_buf& buffer) noexcept;
/// Empties the buffer and gives its memory back.
void zv_buf_free(zv_buf& buffer) noexcept;

} // namespace zv
