#include "os/memory.h"

#include <malloc.h>

namespace zv::os {

void keepLargeBlocksMapped() noexcept {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockBytes));
}

} // namespace zv::os
