#pragma once

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zv {

/// Carries the peaks and energies of a few signals from the audio callback to the meter hub, 200 times a second.
/// It begins on a cache line, so that what every block touches lies on two lines (see the members).
class alignas(64) MeterGroup {
public:
    static constexpr std::size_t kMaxMembers = 8;

    struct Entry {
        std::uint32_t frames = 0;
        std::array<float, kMaxMembers> peak{};
        std::array<float, kMaxMembers> squares{};
    };

    explicit MeterGroup(std::uint32_t rate) noexcept : framesPerEntry_(std::max(1U, rate / kEntriesPerSecond)) {
        static_assert(offsetof(MeterGroup, dropped_) + sizeof(dropped_) <= 2 * 64, "a block touches two lines");
    }

    /// Audio thread: one sample of one member.
    void add(std::size_t member, float sample) noexcept { add(member, std::abs(sample), sample * sample); }

    /// Audio thread: what a member's samples came to over several frames.
    void add(std::size_t member, float peak, float squares) noexcept {
        running_.peak[member] = std::max(running_.peak[member], peak);
        running_.squares[member] += squares;
    }

    /// Audio thread: the running figures of the first `N` members, copied out so that a block's samples add up
    /// where the compiler can keep them in registers; `keep` puts them back. The sums are those of `add`.
    template <std::size_t N>
    struct Running {
        std::array<float, N> peak{};
        std::array<float, N> squares{};

        void add(std::size_t member, float sample) noexcept {
            peak[member] = std::max(peak[member], std::abs(sample));
            squares[member] += sample * sample;
        }
    };

    template <std::size_t N>
    [[nodiscard]] Running<N> running() const noexcept {
        static_assert(N <= kMaxMembers);
        Running<N> sums;
        std::copy_n(running_.peak.begin(), N, sums.peak.begin());
        std::copy_n(running_.squares.begin(), N, sums.squares.begin());
        return sums;
    }

    template <std::size_t N>
    void keep(const Running<N>& sums) noexcept {
        std::ranges::copy(sums.peak, running_.peak.begin());
        std::ranges::copy(sums.squares, running_.squares.begin());
    }

    /// Audio thread: every member has been given `frames` more samples.
    ZV_CYCLE_CODE void endBlock(std::uint32_t frames) noexcept {
        running_.frames += frames;
        if (running_.frames < framesPerEntry_) return;
        const std::uint32_t written = written_.load(std::memory_order_relaxed);
        if (written - read_.load(std::memory_order_acquire) < kRingEntries) {
            ring_[written % kRingEntries] = running_;
            written_.store(written + 1, std::memory_order_release);
        } else {
            dropped_.fetch_add(1, std::memory_order_relaxed);
        }
        running_ = {};
    }

    /// Network thread: takes the oldest entry, if there is one.
    [[nodiscard]] bool pop(Entry& entry) noexcept {
        const std::uint32_t read = read_.load(std::memory_order_relaxed);
        if (read == written_.load(std::memory_order_acquire)) return false;
        entry = ring_[read % kRingEntries];
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

    [[nodiscard]] std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    static constexpr std::uint32_t kEntriesPerSecond = 200;
    static constexpr std::uint32_t kRingEntries = 1024;

    // What every block reads and writes comes first, ahead of the ring's 68 KB: a block then touches the group's
    // first two lines and the ring's entry that it fills, rather than a third line on a page of its own.
    std::uint32_t framesPerEntry_;
    Entry running_;
    std::atomic<std::uint32_t> written_{0};
    std::atomic<std::uint32_t> read_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::array<Entry, kRingEntries> ring_{};
};

/// The members of the hub's two groups.
namespace input_meter {
enum Member : std::size_t { rawLeft, rawRight, takeLeft, takeRight };
}
namespace output_meter {
enum Member : std::size_t { musicLeft, musicRight, voice, click, talk };
}

} // namespace zv
