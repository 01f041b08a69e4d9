#pragma once

/// For tests of code that must run its vector work with the upper halves of the wide registers clear
/// (`os::clearUpperVectorHalves`): leaving one set as wide code that does not clear up does, and seeing whether it
/// still is. Only where the processor has the wide registers (`haveWideVectors`).

#include <cstdint>

namespace zv::test {

#if defined(__x86_64__)
[[nodiscard]] inline bool haveWideVectors() {
    return __builtin_cpu_supports("avx");
}

/// Sets the upper half of one wide vector register on the calling thread.
inline void setAnUpperHalf() {
    asm volatile("vcmpps $15, %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
}

/// Whether that register's upper half holds anything on the calling thread, read through another so that it stays
/// as it is.
[[nodiscard]] inline bool upperHalfSet() {
    std::uint64_t low = 0;
    asm volatile("vextractf128 $1, %%ymm15, %%xmm14\n\tvmovq %%xmm14, %0" : "=r"(low) : : "xmm14");
    return low != 0;
}
#endif

} // namespace zv::test
