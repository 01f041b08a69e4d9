#include "os/contract.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zv::os {

namespace {

void report(const char* rule, const char* file, int line) noexcept {
    char text[512];
    const int length = std::snprintf(text, sizeof text, "%s:%d: broken rule: %s\n", file, line, rule);
    if (length <= 0) return;
    const auto size =
        static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length) : sizeof text - 1;
    // Nothing more can be done about a short write to standard error.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, size);
}

} // namespace

bool contractBroken(const char* rule, const char* file, int line) noexcept {
#ifdef NDEBUG
    // A release build that keeps breaking one rule, say in every audio block, names only the first few.
    constexpr int kReported = 8;
    static constinit std::atomic<int> reported{0};
    if (reported.fetch_add(1, std::memory_order_relaxed) < kReported) report(rule, file, line);
    return false;
#else
    report(rule, file, line);
    std::abort();
#endif
}

} // namespace zv::os
