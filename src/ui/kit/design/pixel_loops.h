#pragma once

namespace zv {

/// Whether the processor has the 256-bit integer instructions that the kit's pixel loops choose at run time.
[[nodiscard]] inline bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

/// The two builds of the kit's pixel loops (the video's conversion and stretch, the blend of kept drawings): for any
/// x86-64, and for processors with AVX2, which adds loops of our own that use its 256-bit instructions; the second
/// runs only where the processor has them. Each gives the other's pixels to the bit. The program runs the one that
/// `processorsPixelLoops` names; a test on a processor with AVX2 runs both and compares them.
enum class PixelLoops { plain, avx2 };

/// The build for this processor.
[[nodiscard]] inline PixelLoops processorsPixelLoops() {
    return hasAvx2() ? PixelLoops::avx2 : PixelLoops::plain;
}

} // namespace zv
