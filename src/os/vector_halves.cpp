#include "os/vector_halves.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zv::os {
namespace {

#if defined(__x86_64__) || defined(__i386__)
/// Only for a processor that has the wide registers: the instruction does not exist on the others.
__attribute__((target("avx"))) void zeroUpperHalves() noexcept {
    _mm256_zeroupper();
}
#endif

} // namespace

void clearUpperVectorHalves() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    // A load and a test of what the runtime read of the processor before `main`; no guard, so no lock.
    if (__builtin_cpu_supports("avx")) zeroUpperHalves();
#endif
}

} // namespace zv::os
