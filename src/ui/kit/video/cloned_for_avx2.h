#pragma once

/// Builds a loop twice, for processors with AVX2 and for any x86-64, and runs the build asked for. The loop is a
/// function that is always inlined, so that the compiler vectorises it within each build for its processor:
///
///     [[gnu::always_inline]] inline void addEach(const int* __restrict from, int* __restrict to, std::size_t count);
///     runBuildOf<addEach>(loops, from, to, count);
///
/// AVX2's build runs only where the processor has it. The choice is the program's own, made with each call. The
/// compiler's `target_clones` would leave it to a function that the loader calls while it relocates the program,
/// which only the processor's features decide, and which the thread sanitizer instruments before its runtime is up.

#include "ui/kit/design/pixel_loops.h"

namespace zv {

template <auto loop, class... Arguments>
[[gnu::target("avx2")]] void runBuiltForAvx2(Arguments... arguments) {
    loop(arguments...);
}

template <auto loop, class... Arguments>
void runBuiltPlainly(Arguments... arguments) {
    loop(arguments...);
}

template <auto loop, class... Arguments>
void runBuildOf(PixelLoops loops, Arguments... arguments) {
    loops == PixelLoops::avx2 ? runBuiltForAvx2<loop>(arguments...) : runBuiltPlainly<loop>(arguments...);
}

} // namespace zv
