#pragma once

/// How the C library's allocator keeps the memory that the program frees.

#include <cstddef>

namespace zv::os {

/// Blocks from this size on, pictures among them, are mapped for their own and given back when freed.
inline constexpr std::size_t kMappedBlockBytes = std::size_t{1} << 20;

/// The C library raises its mapping threshold to the largest block freed so far, and then keeps twice that free
/// at the top of each thread's arena: after one 720p picture, every thread that handles pictures would keep a
/// few of them, and the memory of a long session would rise in steps. This fixes the threshold at
/// `kMappedBlockBytes`. Call it first thing, before any thread starts.
void keepLargeBlocksMapped() noexcept;

} // namespace zv::os
