#include "os/memory.h"

#include <malloc.h>

namespace zv::os {

void keepLargeBlocksMapped() noexcept {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockBytes)); // NOLINT(concurrency-mt-unsafe): before any thread.
}

} // namespace zv::os
