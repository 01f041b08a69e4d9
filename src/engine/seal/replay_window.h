#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zv {

/// Lets each datagram counter through once, in any order, as long as it is among the newest 4096.
/// All zeros is an empty window.
class ReplayWindow {
public:
    enum class Verdict { fresh, replayed, tooOld };

    [[nodiscard]] Verdict check(std::uint64_t counter) const noexcept;

    /// Marks a fresh counter as used. Only an authentic datagram may move the window.
    void commit(std::uint64_t counter) noexcept;

private:
    static constexpr std::uint64_t kSpan = 4096;
    static constexpr std::uint64_t kWordBits = 64;
    /// One word more than the span, so that the window can advance by whole words.
    static constexpr std::size_t kWords = kSpan / kWordBits + 1;

    std::array<std::uint64_t, kWords> words_{};
    std::uint64_t highest_ = 0;
};

} // namespace zv
