#pragma once

/// Rules that the code relies on and that no type can state, such as what must be set before the audio runs or a
/// callback that must not call back into its owner. `ZV_EXPECT(condition, "rule")` answers whether the rule holds.
/// A build with assertions (a debug build, and the sanitizer builds that CI runs) stops at the first broken rule,
/// naming it and its place; a release build names it on standard error and answers false, so that the caller
/// takes its fallback. It neither locks nor allocates, so the audio callback may use it.
///
/// Records that must never move hold a `Pinned`, which the compiler enforces in every build.

#define ZV_EXPECT(condition, rule) (static_cast<bool>(condition) || ::zv::os::contractBroken(rule, __FILE__, __LINE__))

namespace zv::os {

/// Stops the program when assertions are on; otherwise reports the first few broken rules and returns false.
[[nodiscard]] bool contractBroken(const char* rule, const char* file, int line) noexcept;

/// A member that makes its record impossible to copy or move, because others keep pointers into it. Assigning
/// a fresh record in place is still allowed: the record stays where it is.
struct Pinned {
    Pinned() = default;
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) noexcept { return *this; }
    ~Pinned() = default;
};

} // namespace zv::os
