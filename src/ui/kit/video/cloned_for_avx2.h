#pragma once

/// Marks a loop that the compiler builds twice, for processors with AVX2 and for any x86-64, and that the loader
/// binds to one of the two as the program starts.
///
/// The thread sanitizer's build has one plain copy instead: the compiler instruments the function that chooses
/// between the copies, which the loader calls while it relocates the program, before the sanitizer's runtime is
/// up, and every program that links these loops would crash before `main`.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZV_CLONED_FOR_AVX2
#endif
#endif
#ifndef ZV_CLONED_FOR_AVX2
#define ZV_CLONED_FOR_AVX2 [[gnu::target_clones("avx2", "default")]]
#endif
