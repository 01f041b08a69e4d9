#pragma once

/// For tests of code that must run its vector work with the upper halves of the wide registers clear
/// (`os::clearUpperVectorHalves`): leaving one set as wide code that does not clear up does, and seeing whether it
/// still is, on the calling thread or on another. Only where the processor has the wide registers
/// (`haveWideVectors`).

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <ucontext.h>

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

/// Whether another thread's state can be looked at (`upperHalfSetOn`): the thread sanitizer runs a signal's handler
/// late, with a copy of its context that no longer leads to the saved registers.
#if __has_feature(thread_sanitizer)
inline constexpr bool kCanLookAtAnotherThread = false;
#else
inline constexpr bool kCanLookAtAnotherThread = true;
#endif

namespace detail {
/// -1 before the look, else bit 2 of the saved state's header (the upper halves in use), or 2 without that header.
inline std::atomic<int> lookedAtHalves{-1};

inline void lookAtSavedHalves(int, siginfo_t*, void* context) {
    // The kernel saves the interrupted thread's registers in the signal's frame: the legacy area of 512 bytes, whose
    // last 48 say whether the extended header follows it; the header's first word has a bit for each state in use.
    constexpr std::size_t kSoftwareBytes = 464;
    constexpr std::size_t kHeader = 512;
    constexpr std::uint32_t kExtendedMagic = 0x46505853U;
    const auto* area =
        reinterpret_cast<const unsigned char*>(static_cast<const ucontext_t*>(context)->uc_mcontext.fpregs);
    std::uint32_t magic = 0;
    std::memcpy(&magic, area + kSoftwareBytes, sizeof magic);
    std::uint64_t inUse = 0;
    if (magic == kExtendedMagic) std::memcpy(&inUse, area + kHeader, sizeof inUse);
    lookedAtHalves.store(magic == kExtendedMagic ? static_cast<int>((inUse >> 2) & 1) : 2);
}
} // namespace detail

/// Whether `thread`, a running thread of this process, has an upper half set where it stands: a signal interrupts
/// it, and its handler reads what the kernel saved. Only where `kCanLookAtAnotherThread`.
[[nodiscard]] inline bool upperHalfSetOn(pthread_t thread) {
    struct sigaction look{};
    struct sigaction before{};
    look.sa_sigaction = detail::lookAtSavedHalves;
    look.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGUSR2, &look, &before);
    detail::lookedAtHalves = -1;
    pthread_kill(thread, SIGUSR2);
    while (detail::lookedAtHalves.load() < 0) std::this_thread::yield();
    sigaction(SIGUSR2, &before, nullptr);
    return detail::lookedAtHalves.load() != 0;
}
#endif

} // namespace zv::test
