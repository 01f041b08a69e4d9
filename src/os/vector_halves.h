#pragma once

/// The state of the calling thread's wide vector registers. While the upper halves of the 256-bit registers hold
/// anything, left there by wide code that did not clear up after itself on this thread or on the one that started
/// it, every instruction of the older 128-bit kind waits for them as for a partial register. Our own loops, built for
/// the baseline processor, and the codecs' hand-written ones are of that kind. Callable from any thread, the audio
/// callback's included: it takes no lock, allocates nothing and makes no system call.

namespace zv::os {

/// Leaves the calling thread's wide vector registers with nothing in their upper halves; does nothing on a
/// processor that has none. A thread that does it before its vector work runs that work at its own speed.
void clearUpperVectorHalves() noexcept;

} // namespace zv::os
