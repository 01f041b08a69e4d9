#pragma once

/// How the audio thread reads what the memory thread is changing, without either of them waiting.

#include "engine/memory/units.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>

namespace zv::memory {

/// A value that one thread writes and any reads.
template <class Value, class Bits = Value>
class Shared {
public:
    [[nodiscard]] Value get() const noexcept { return std::bit_cast<Value>(bits_.load(std::memory_order_acquire)); }
    void set(Value value) noexcept { bits_.store(std::bit_cast<Bits>(value), std::memory_order_release); }

private:
    std::atomic<Bits> bits_{};
};

using SharedFrame = Shared<Frame, std::uint64_t>;

/// Makes a group of `Shared` values consistent: the word is odd while they change, and a reader that saw it move
/// reads again. Unlike `SeqLock` it lets a reader take only the part it needs.
class SequenceWord {
public:
    template <class Change>
    void write(Change change) noexcept {
        word_.set(word_.get() + 1);
        change();
        word_.set(word_.get() + 1);
    }

    /// Returns what an undisturbed call of `copy` returned, or false when there was none.
    template <class Copy>
    [[nodiscard]] bool read(Copy copy) const noexcept {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::uint32_t before = word_.get();
            if (before % 2 != 0) continue;
            const bool result = copy();
            if (word_.get() == before) return result;
        }
        return false;
    }

private:
    static constexpr int kAttempts = 4;
    Shared<std::uint32_t> word_;
};

/// Keeps readers out while the pages are freed. A reader never waits: it finds the gate closed.
class ReaderGate {
public:
    class Visit {
    public:
        explicit Visit(ReaderGate& gate) noexcept : gate_(gate) {
            ++gate_.readers_;
            admitted_ = gate_.open_;
        }
        ~Visit() { --gate_.readers_; }
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;

        explicit operator bool() const noexcept { return admitted_; }

    private:
        ReaderGate& gate_;
        bool admitted_;
    };

    template <class Change>
    void withoutReaders(Change change) {
        open_ = false;
        while (readers_ != 0) std::this_thread::yield();
        change();
        open_ = true;
    }

private:
    std::atomic<bool> open_{true};
    std::atomic<std::uint32_t> readers_{0};
};

} // namespace zv::memory
