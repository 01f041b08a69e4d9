#pragma once

namespace zv {

/// Whether the processor has the 256-bit integer instructions that the video's pixel loops choose at run time.
[[nodiscard]] inline bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace zv
