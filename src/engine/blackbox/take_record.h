#pragma once

/// What the session core and the blackbox share. The core owns one `TakeRecord` and the blackbox keeps a
/// reference to it, so neither needs the other's insides.

#include "engine/blackbox/session_table.h"
#include "engine/util/frame_ring.h"
#include "engine/wire/recovery_frames.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace zv {

/// Hands the producer's messages from the network thread to the blackbox thread. When full it drops the oldest.
template <class Message, std::size_t Capacity>
class HandOffQueue {
public:
    void push(const Message& message) {
        const std::lock_guard lock(mutex_);
        if (messages_.size() == Capacity) {
            messages_.pop_front();
            ++overflows_;
        }
        messages_.push_back(message);
        empty_.store(false, std::memory_order_release);
    }

    /// The blackbox asks every turn, and nearly every time nothing waits: then it takes no lock.
    [[nodiscard]] bool pop(Message& out) {
        if (empty_.load(std::memory_order_acquire)) return false;
        const std::lock_guard lock(mutex_);
        if (messages_.empty()) return false;
        out = messages_.front();
        messages_.pop_front();
        empty_.store(messages_.empty(), std::memory_order_release);
        return true;
    }

    [[nodiscard]] std::uint64_t overflows() const { return overflows_.load(); }

private:
    std::mutex mutex_;
    std::deque<Message> messages_;
    std::atomic<bool> empty_{true}; ///< Whether `messages_` is empty; set under the lock with every change.
    std::atomic<std::uint64_t> overflows_{0};
};

/// The stretches of card time that the audio callback skipped and filled with zeros: the newest 64 of them.
class SkipEvents {
public:
    static constexpr std::uint64_t kCapacity = 64;

    /// Audio thread.
    void record(std::uint64_t firstFrame, std::uint64_t frames) noexcept {
        const std::uint64_t index = count_.load(std::memory_order_relaxed);
        slots_[index % kCapacity].from.store(firstFrame, std::memory_order_relaxed);
        slots_[index % kCapacity].to.store(firstFrame + frames, std::memory_order_relaxed);
        count_.store(index + 1, std::memory_order_release);
    }

    [[nodiscard]] std::uint64_t count() const noexcept { return count_.load(std::memory_order_acquire); }

    /// The card frames of event number `index`, one of the last 64 below `count()`.
    [[nodiscard]] zv_range at(std::uint64_t index) const noexcept {
        const Slot& slot = slots_[index % kCapacity];
        return {slot.from.load(std::memory_order_relaxed), slot.to.load(std::memory_order_relaxed)};
    }

private:
    struct Slot {
        std::atomic<std::uint64_t> from{0};
        std::atomic<std::uint64_t> to{0};
    };
    std::array<Slot, kCapacity> slots_;
    std::atomic<std::uint64_t> count_{0};
};

/// The card epochs that have ended, the newest 8 of them: where each began and where it ended. The blackbox needs an
/// epoch's end to write the frames of it that its turns had not reached, and the ends of those after it to know which
/// of those frames are still in the ring: a card may restart several times between two of its turns.
class EndedEpochs {
public:
    static constexpr std::uint32_t kCapacity = 8;

    /// Audio thread, first of the stores of a card restart: a reader that sees anything of the restart then knows
    /// that `epoch` is ending, and its slot is in use until `epoch` is stored in it again.
    void record(std::uint32_t epoch, zv_range frames) noexcept {
        Slot& slot = slots_[epoch % kCapacity];
        newest_.store(epoch, std::memory_order_relaxed);
        slot.epoch.store(0, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        slot.from.store(frames.from, std::memory_order_relaxed);
        slot.to.store(frames.to, std::memory_order_relaxed);
        slot.epoch.store(epoch, std::memory_order_release);
    }

    /// The newest epoch whose end the callback has begun to record; 0 before the first.
    [[nodiscard]] std::uint32_t newest() const noexcept { return newest_.load(std::memory_order_acquire); }

    /// The card frames of ended epoch `epoch`, from its start to its end; none once 8 later epochs have ended, or
    /// while its slot is being written.
    [[nodiscard]] std::optional<zv_range> find(std::uint32_t epoch) const noexcept {
        const Slot& slot = slots_[epoch % kCapacity];
        if (epoch == 0 || slot.epoch.load(std::memory_order_acquire) != epoch) return {};
        const zv_range frames{slot.from.load(std::memory_order_relaxed), slot.to.load(std::memory_order_relaxed)};
        // The frames are read before the number is looked at again, or they could be of a later epoch's.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.epoch.load(std::memory_order_relaxed) != epoch) return {};
        return frames;
    }

private:
    struct Slot {
        std::atomic<std::uint32_t> epoch{0};
        std::atomic<std::uint64_t> from{0};
        std::atomic<std::uint64_t> to{0};
    };
    std::array<Slot, kCapacity> slots_;
    std::atomic<std::uint32_t> newest_{0};
};

/// Bits of the engine's trouble set.
namespace trouble {
inline constexpr std::uint32_t kNoMicrophone = 2;
inline constexpr std::uint32_t kIoStalled = 4;
inline constexpr std::uint32_t kLittleDiskSpace = 8;
inline constexpr std::uint32_t kBlackboxError = 16;
inline constexpr std::uint32_t kBlackboxAtLimit = 32;
inline constexpr std::uint32_t kBelowFloor = 128;
inline constexpr std::uint32_t kTalkbackDevice = 256;
} // namespace trouble

/// Whether the producer's WELCOME announced take marks (`ZV_CAP_BB`).
enum class ProducerMarks : std::uint32_t { unknown = 0, sent = 1, notSent = 2 };

/// What the blackbox thread publishes for STAT and the snapshot. Megabytes are 10^6 bytes.
struct BlackboxFigures {
    std::atomic<std::int64_t> largestLagFrames{0};
    std::atomic<std::int64_t> segmentFrames{0}; ///< Of the segment being written.
    std::atomic<std::int64_t> freeMb{-1};
    std::atomic<std::int64_t> writeError{0}; ///< An errno; 0 while writing works.

    // The four figures that a producer with take marks receives, in their order.
    std::atomic<std::int64_t> hoursLeftTenths{-1};
    std::atomic<std::int64_t> unconfirmedTakeMb{0};
    std::atomic<std::int64_t> daysToFirstOrphanTenths{-1};
    std::atomic<std::int64_t> soonOrphanedMb{0};

    std::atomic<std::int64_t> usedMb{0};
    std::atomic<std::int64_t> limitMb{0};
    std::atomic<std::int64_t> freedMb{0};
    std::atomic<std::int64_t> clearableMb{0};
    std::atomic<std::int64_t> pendingTakes{0};
};

struct TakeRecord {
    static constexpr std::uint64_t kRingFrames = std::uint64_t{1} << 20;

    // Set by the session core before any thread starts.
    std::uint32_t sampleRate = 0;
    std::int32_t compensation = 0; ///< C, in frames.
    std::string cardName;
    bool hasBlackbox = false; ///< Set by `zv_bb_init`.

    // Written by the audio callback. A new card epoch records the ended one in `endedEpochs`, then stores
    // `captureStart`, then `captureNext`, then `cardEpoch`.
    zv_fring ring; ///< The raw input by card frame; the core allocates it with `kRingFrames`.
    EndedEpochs endedEpochs;
    std::atomic<std::uint64_t> captureStart{0};
    std::atomic<std::uint64_t> captureNext{0};
    std::atomic<std::uint32_t> cardEpoch{0};
    std::atomic<std::uint64_t> ioCycles{0};
    SkipEvents skips;

    // Written by the network thread.
    SessionTable sessions;
    HandOffQueue<zv_tagset, 8> acks;
    HandOffQueue<zv_mark_msg, 16> marks;
    std::atomic<bool> connected{false};         ///< From a WELCOME until its link ends.
    std::atomic<std::uint32_t> producerCaps{0}; ///< Of the last WELCOME.
    std::atomic<ProducerMarks> producerMarks{ProducerMarks::unknown};

    BlackboxFigures figures;
    std::atomic<std::uint32_t> troubles{0};

    /// How far a reader stays clear of the slots that the callback is about to overwrite: a tenth of a second.
    [[nodiscard]] std::uint64_t ringMarginFrames() const noexcept { return sampleRate / 10; }

    /// How far behind `captureNext` the ring can be read.
    [[nodiscard]] std::uint64_t safeRingFrames() const noexcept { return kRingFrames - ringMarginFrames(); }

    void setTrouble(std::uint32_t bit, bool on) noexcept {
        if (on)
            troubles.fetch_or(bit);
        else
            troubles.fetch_and(~bit);
    }
};

/// Blackbox thread: takes the oldest queued acknowledgement, if there is one.
inline bool zv_perf_ack_pop(TakeRecord& take, zv_tagset& out) {
    return take.acks.pop(out);
}

/// Blackbox thread: takes the oldest queued take marks, if there are any.
inline bool zv_perf_mark_pop(TakeRecord& take, zv_mark_msg& out) {
    return take.marks.pop(out);
}

} // namespace zv
