#pragma once

/// The blackbox's calls on its disks, each given a time to return in.
///
/// A dying disk, or a network share that went away, may hold a call for many seconds, or for good. The card goes on
/// meanwhile and the ring fills: the blackbox thread waits for such a call no longer than `patienceSeconds`, and then
/// counts it as failed with ETIMEDOUT, so that writing moves to the fallback folder while the ring still holds what the
/// disk did not take, and so that nothing waits for the disk at the end of a session.
///
/// Each disk has a thread of its own that makes the calls, so that a disk that hangs holds up no other. While a call
/// on a disk hangs, every further call there fails at once. When a write that was given up returns after all, its file
/// is cut back to where the write began, so that the file holds nothing that its writer does not count as written.
/// Besides the reads and writes of samples, any other call on a disk (an open, a rename, a look at the free space) can
/// be made on its thread in the same way, by `call` or `bounded`.
///
/// The writer's turn hands its write over and takes the answer at its next turn, so that its thread wakes once a turn:
/// the disk's thread writes while it rests, or the turn's own thread makes the write after the rest of its step, the
/// disk's thread watching it, so that a write that hangs there holds up the turn's thread and not the turns. Any other
/// call on that disk waits for the write that was handed over first, within the same patience, and keeps its answer for
/// the writer.
///
/// Blackbox thread, and the engine's start and end around it.

#include "engine/util/bytes.h"
#include "os/file_descriptor.h"

#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace zv::blackbox {

struct DiskLane;

class DiskCalls {
public:
    /// Far longer than a disk that works takes for a write of a turn's frames, and far shorter than the ring lasts at
    /// the highest rate (5.5 s at 192 kHz).
    static constexpr double kPatienceSeconds = 2;

    explicit DiskCalls(double patienceSeconds = kPatienceSeconds);
    /// A thread whose call still hangs is left to end by itself, with what it holds.
    ~DiskCalls();

    DiskCalls(const DiskCalls&) = delete;
    DiskCalls& operator=(const DiskCalls&) = delete;

    /// Writes all of `bytes` at `offset` through `zv_bb_pwrite`, across short writes and signals. Returns 0 or an
    /// errno; ETIMEDOUT when the disk did not answer in time, or a call of its own hangs still.
    [[nodiscard]] int write(int descriptor, ByteView bytes, off_t offset);

    /// Reads up to `bytes.size()` bytes from `offset` on through `zv_bb_pread`. Returns how many the file had, or -1
    /// with errno, ETIMEDOUT as for `write`.
    [[nodiscard]] ssize_t read(int descriptor, ByteSpan bytes, off_t offset);

    /// Begins the write that `write` makes and returns at once: 0 once it is handed over, else the errno that `write`
    /// would give. Its patience runs from now. At most one write is handed over at a time.
    [[nodiscard]] int handOver(int descriptor, ByteView bytes, off_t offset);

    /// Makes each write handed over from now on wait for `makeHandedOver` on the caller's thread, rather than go to the
    /// disk's thread, so that no other thread wakes for it. The disk's thread watches it instead, a few times a second,
    /// and once it has not returned within its patience, gives it up as it gives up its own calls, and runs
    /// `whenGivenUp`, so that the caller's work goes on on another thread.
    void makeHandedOverOnTheCallersThread(std::function<void()> whenGivenUp);

    /// Makes the write handed over on this thread, where `makeHandedOverOnTheCallersThread` asked for it; its patience
    /// runs from now. False when it was given up before it returned: its file is then cut back, and this thread must
    /// touch nothing of its writer again, as another goes on in its place.
    [[nodiscard]] bool makeHandedOver();

    /// Whether a write was handed over whose answer is still to be taken.
    [[nodiscard]] bool handedOver() const { return handedOver_ != nullptr; }

    /// The answer of the write that was handed over, waited for until its patience ends: 0 or an errno, as `write`
    /// gives. A write that has not returned by then is given up as `write` gives up its own.
    [[nodiscard]] int answerOfHandedOver();

    /// Makes `work` on the thread of the disk `device`, waiting for it as for `write`. Returns 0 once it has returned,
    /// or ETIMEDOUT when it did not in time, or a call on that disk hangs still. A call that is given up runs on to its
    /// end by itself: `work` holds what it works with, and leaves what it finds in something it holds too.
    [[nodiscard]] int call(dev_t device, std::function<void()> work);

    /// What `work` returns, made on the thread of the disk `device` as by `call`; none, with errno ETIMEDOUT, when it
    /// did not return in time. What a call given up returns at last, as a descriptor, goes with it on that thread.
    template <class Work>
    [[nodiscard]] std::optional<std::invoke_result_t<Work&>> bounded(dev_t device, Work work) {
        auto outcome = std::make_shared<std::optional<std::invoke_result_t<Work&>>>();
        if (const int error = call(device, [outcome, work = std::move(work)]() mutable { outcome->emplace(work()); })) {
            errno = error;
            return std::nullopt;
        }
        return std::move(*outcome);
    }

    /// Makes `work` as `call` does, on a thread of the folder's own, for a call on a folder whose disk is not known
    /// yet, such as its first opening or its making. Once its disk is known, its calls go to that disk's thread, which
    /// it may share with other folders. A call on the folder that another `DiskCalls` began, and that has not returned
    /// within the patience, hangs here too: every further call fails at once while it does.
    [[nodiscard]] int callIn(const std::string& folder, std::function<void()> work);

    /// What `work` returns, made as by `callIn`, and given up as by `bounded`.
    template <class Work>
    [[nodiscard]] std::optional<std::invoke_result_t<Work&>> boundedIn(const std::string& folder, Work work) {
        auto outcome = std::make_shared<std::optional<std::invoke_result_t<Work&>>>();
        if (const int error =
                callIn(folder, [outcome, work = std::move(work)]() mutable { outcome->emplace(work()); })) {
            errno = error;
            return std::nullopt;
        }
        return std::move(*outcome);
    }

    /// Closes `file` through `zv_bb_closefd` on the thread of the disk `device`, waited for as `call` waits, as a close
    /// may flush, and hang, too. A file whose close could not begin in time, as while another call there hangs, stays
    /// open and is closed with a later close on a disk that answers; one left at the end is left to the process's end.
    void close(dev_t device, os::FileDescriptor file);

    /// Whether a call on the disk that holds the open file `descriptor` hangs still.
    [[nodiscard]] bool hangs(int descriptor) const;

    /// Whether a call on the disk `device` hangs still.
    [[nodiscard]] bool hangsOn(dev_t device) const;

    /// Whether a call on the folder whose disk is not known, by `callIn` of this or another `DiskCalls`, hangs still.
    [[nodiscard]] bool hangsIn(const std::string& folder) const;

private:
    /// The lane of the disk that holds the open file `descriptor`, begun with its first call.
    [[nodiscard]] DiskLane& laneOf(int descriptor);
    [[nodiscard]] DiskLane& laneOn(dev_t device);
    [[nodiscard]] DiskLane& laneIn(const std::string& folder);
    /// Makes `work` on `lane` as `call` describes.
    [[nodiscard]] int callOn(DiskLane& lane, std::function<void()> work);

    /// Closes `file` on the disk's thread; false, with `file` still open, where the close could not begin in time.
    [[nodiscard]] bool closeOn(dev_t device, os::FileDescriptor& file);
    /// Lets the lane's thread end, or leaves it to a call that hangs still.
    static void end(DiskLane& lane);
    /// Closes there what `close` could not close yet, on each disk that answers.
    void closeLeftOpen();

    double patienceSeconds_;
    std::vector<std::shared_ptr<DiskLane>> lanes_;
    std::vector<std::shared_ptr<DiskLane>> folderLanes_; ///< Of folders whose disk was not known at their first call.
    std::shared_ptr<DiskLane> handedOver_; ///< The lane of the write that was handed over, until its answer is taken.
    std::function<void()> whenCallersWriteGivenUp_; ///< Where handed-over writes are made on the caller's thread.
    std::vector<std::pair<dev_t, os::FileDescriptor>> leftOpen_; ///< By `close`, on disks that hung.
};

} // namespace zv::blackbox
