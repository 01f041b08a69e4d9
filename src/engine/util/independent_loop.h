#pragma once

/// Put before a loop whose iterations touch no element that another iteration touches, over buffers that do not
/// overlap (members of one record, say), so that the compiler runs several at once: it cannot tell by itself when
/// the buffers are read and written at different strides, such as a pair of channels and a mono sum.
#define ZV_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
