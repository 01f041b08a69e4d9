#pragma once

/// The card's effects build their loops over a stretch twice: for any x86-64, whose vectors hold four floats, and
/// for processors with AVX2, whose hold eight and whose instructions name their result apart from their operands, so
/// that fewer copies between registers are needed. Each build is the same code, the loop's body always inlined into
/// a function of either build:
///
///     ZV_BUILT_WIDELY void Effect::runWidely(std::span<float> samples) noexcept { runIn(samples); }
///
/// and the effect runs the build that it was made with, by default the widest that this processor runs. A loop that
/// is written for its vectors' width takes a form for each (the reverb's lines go four frames at a time in the plain
/// build and eight in the wide one). Every operation on a float is the same in both, lane by lane, and in the same
/// order, and the program is compiled without fused multiplies and adds (`-ffp-contract=off`), so the builds give the
/// same bits; the effects' tests run both.

#include <cstdint>

namespace zv {

enum class LoopBuild : std::uint8_t { plain, wide };

/// `wide` where the processor has AVX2. A load and a test of what the runtime read of the processor before `main`:
/// no lock, no call into the system, and so fit for the card's thread.
[[nodiscard]] inline LoopBuild widestLoopBuild() noexcept {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") ? LoopBuild::wide : LoopBuild::plain;
#else
    return LoopBuild::plain;
#endif
}

} // namespace zv

#if defined(__x86_64__)
#define ZV_BUILT_WIDELY [[gnu::target("avx2")]]
#else
#define ZV_BUILT_WIDELY
#endif
