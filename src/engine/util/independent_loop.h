#pragma once

/// Put before a loop whose iterations touch no element that another iteration touches, over buffers that do not
/// overlap (members of one record, say), so that the compiler runs several at once: it cannot tell by itself when
/// the buffers are read and written at different strides, such as a pair of channels and a mono sum.
#define ZV_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")

/// Put before a loop whose body already works on several neighbouring elements side by side, so that the compiler
/// makes those its vector rather than gathering one element from each of several iterations.
#define ZV_VECTOR_WITHIN_ITERATIONS _Pragma("clang loop vectorize(disable)")
