#pragma once

/// The backing-track memory, as the session core sees it. It keeps earlier passes of the song in RAM, works out by
/// their sound where in the song the live stream is, and fills network gaps from there. It owns one thread.
/// docs/minus-memory.md explains how. Frames are interleaved stereo; every function accepts a null manager.

#include "engine/memory/statistics.h"
#include "engine/util/log.h"

#include <cstdint>
#include <memory>

namespace zv {

struct zv_pmem;
struct zv_mem_par;

/// Stops the memory thread and frees everything.
void zv_pmem_free(zv_pmem* memory);

struct MinusMemoryDeleter {
    void operator()(zv_pmem* memory) const { zv_pmem_free(memory); }
};
using MinusMemoryPtr = std::unique_ptr<zv_pmem, MinusMemoryDeleter>;

/// Null when there is too little RAM or the thread cannot start.
[[nodiscard]] MinusMemoryPtr zv_pmem_new(std::uint32_t sampleRate, zv_log* log);

// Network thread. None of these waits: what the memory thread has no room for is dropped and counted.

/// Hands over received frames that begin at stream index `index`.
void zv_pmem_minus(zv_pmem* memory, std::int64_t index, const float* frames, std::uint32_t count);

/// Hands over a tick of the producer's grid. `step` is frames per tick in 16.16; `jumpIndex` counts when above 0.
void zv_pmem_grid_ep(zv_pmem* memory, std::int64_t index, std::int64_t step, std::int64_t tick, bool playing,
                     std::int64_t epoch, std::int64_t jumpIndex);

/// Asks the memory to forget everything. `reason` is a literal for the log, or null.
void zv_pmem_reset_why(zv_pmem* memory, const char* reason);

// Audio thread.

/// How many missing-flags beyond each block `zv_pmem_rt` needs.
[[nodiscard]] std::uint32_t zv_pmem_look(const zv_pmem* memory);

/// Fills the missing frames of a block in place. `missing` holds `count + lookAhead` flags, non-zero for missing.
void zv_pmem_rt(zv_pmem* memory, std::int64_t index, float* frames, std::uint32_t count, const std::uint8_t* missing,
                std::uint32_t lookAhead) noexcept;

// Any thread.

void zv_pmem_stat(const zv_pmem* memory, zv_mem_stat& out);

/// How many blocks and ticks were dropped on the way to the memory thread.
[[nodiscard]] std::uint64_t zv_pmem_qdrop(const zv_pmem* memory);

/// Shortens tape and pass buffer to fit half of `availableBytes` (0 is unknown).
/// Returns 0 when they fit as they are, 1 when they were shortened, -1 when they cannot fit.
int zv_pmem_fit(zv_mem_par& parameters, std::uint64_t availableBytes);

/// The RAM still available to the process. While it is null, no budget and no guard apply.
extern std::uint64_t (*zv_pmem_avail_hook)();

} // namespace zv
