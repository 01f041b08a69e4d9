#include "engine/blackbox/disk_calls.h"

#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/system_hooks.h"
#include "engine/util/cycle_code.h"
#include "engine/util/thread.h"
#include "os/file_descriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zv::blackbox {

using Clock = std::chrono::steady_clock;

/// One disk's calls, and the thread that makes them.
struct DiskLane : std::enable_shared_from_this<DiskLane> {
    enum class State {
        idle,     ///< Free for the next call.
        asked,    ///< A call waits for the lane's thread.
        kept,     ///< A write handed over waits for its caller's thread to make it.
        running,  ///< The thread makes it, or the caller's; past the patience, it hangs.
        answered, ///< Its answer waits for the caller.
    };

    explicit DiskLane(dev_t disk, std::string ofFolder = {}) : device(disk), folder(std::move(ofFolder)) {}

    void run();
    /// Makes the call that has begun, outside the lock, and answers it, or, when it was given up meanwhile, cuts a
    /// write back to where it began. False when it was given up. Touches nothing but the lane and what the call holds.
    bool make(std::unique_lock<std::mutex>& lock);

    const dev_t device;
    const std::string folder;        ///< For a folder whose disk was not known; else empty.
    std::mutex mutex;                ///< Guards everything below but `bytes`, which belongs to whoever the state names.
    std::condition_variable changed; ///< For the callers: an answer.
    std::condition_variable toThread; ///< For the lane's thread: a call, its end, or a write to watch or given up.
    State state = State::idle;
    bool ending = false;

    bool writes = false;
    /// The call's own descriptor of the file, so that a number that the caller closes, and that goes to another file,
    /// never leads a call that hangs elsewhere. The lane's thread closes it, as a close may flush, and hang, too.
    os::FileDescriptor file;
    off_t offset = 0;
    std::vector<std::uint8_t> bytes; ///< A copy of what a write writes, or where a read reads to.
    std::function<void()> work;      ///< Any other call, in place of a read or a write. The lane's thread drops it.
    ssize_t result = 0;
    int error = 0;

    bool givenUp = false; ///< The caller gave the running call up.

    /// The call is a write handed over: its answer waits for `answerOfHandedOver`, which waits no longer than
    /// `deadline`, and so does any other call that comes first.
    bool handedOver = false;
    std::chrono::steady_clock::time_point deadline;
    /// The answer of the write handed over, taken off the lane by a call that came first.
    std::optional<int> keptAnswer;

    /// The running call is a write handed over that its caller's thread makes. The lane's thread watches it, and gives
    /// it up once its patience is over, as any other waiter may.
    bool byCaller = false;
    /// Whether the lane's thread watches for writes made by their callers, and what it runs once it gave one up.
    bool watches = false;
    Clock::duration lookPeriod{};
    std::function<void()> whenGivenUp;
    bool givenUpByCaller = false; ///< A write made by its caller was given up: `whenGivenUp` is still to run.

    /// The lane's thread waits for its next call, and so is free to watch a write that its caller's thread makes.
    bool threadWaits = false;
    /// A call asked of the lane's thread was not begun within its patience: the thread hangs outside a call, as in a
    /// close after one, and every further call there fails at once until it waits again.
    bool threadHangs = false;
    /// Descriptors that the lane's thread closes at its next look, as a close may flush, and hang: those of the writes
    /// that their callers' threads made, and of calls that were never begun.
    std::vector<os::FileDescriptor> toClose;

    std::jthread thread;
};

namespace {

using State = DiskLane::State;

/// How often the lane's thread looks whether a write that its caller makes has begun, whose patience it then watches.
/// Far shorter than the patience, so that each is given up when its patience is over; a few wake-ups a second.
constexpr auto kLookPeriod = std::chrono::milliseconds(400);
/// Room for the descriptors of the writes that the turns make between two looks, 20 ms apart, and more.
constexpr std::size_t kDescriptorsToCloseAtALook = 64;

/// Cuts the write at `at` back out of its file, where it reached it.
void cutBack(const os::FileDescriptor& file, off_t at) {
    if (sizeOfFile(file.get()) > at) static_cast<void>(::ftruncate(file.get(), at));
}

/// Gives up the write that its caller's thread makes, under the lane's lock: it counts as failed with ETIMEDOUT, its
/// answer kept for its writer, and the lane's thread runs `whenGivenUp`.
void giveUpCallersWrite(DiskLane& lane) {
    lane.givenUp = true;
    lane.handedOver = false;
    lane.error = ETIMEDOUT;
    lane.keptAnswer = ETIMEDOUT;
    lane.givenUpByCaller = true;
}

/// Whether the write that its caller's thread makes has run past its patience, and is not given up yet.
bool callersWriteIsOverdue(const DiskLane& lane) {
    return lane.state == State::running && lane.byCaller && !lane.givenUp && Clock::now() >= lane.deadline;
}

} // namespace

void DiskLane::run() {
    std::unique_lock lock(mutex);
    std::vector<os::FileDescriptor> closing;
    closing.reserve(kDescriptorsToCloseAtALook);
    for (;;) {
        const auto due = [&] { return state == State::asked || ending || givenUpByCaller; };
        threadWaits = true;
        threadHangs = false;
        if (!watches) {
            toThread.wait(lock, [&] { return due() || watches; });
        } else {
            const bool watching = state == State::running && byCaller && !givenUp;
            toThread.wait_until(lock, watching ? deadline : Clock::now() + lookPeriod, due);
            if (callersWriteIsOverdue(*this)) giveUpCallersWrite(*this);
        }
        threadWaits = false;
        if (!toClose.empty()) {
            closing.swap(toClose);
            lock.unlock();
            for (os::FileDescriptor& file : closing) static_cast<void>(closeFile(file.release()));
            closing.clear();
            lock.lock();
        }
        if (std::exchange(givenUpByCaller, false)) {
            const std::function<void()> goOn = whenGivenUp;
            lock.unlock();
            goOn();
            lock.lock();
            continue;
        }
        if (state != State::asked) {
            if (ending) return;
            continue;
        }
        state = State::running;
        static_cast<void>(make(lock));
    }
}

bool DiskLane::make(std::unique_lock<std::mutex>& lock) {
    const bool isWrite = writes;
    const bool onTheCallersThread = byCaller;
    os::FileDescriptor own = std::move(file);
    std::function<void()> call = std::move(work);
    work = nullptr;
    const off_t at = offset;
    lock.unlock();

    int answerError = 0;
    ssize_t answer = 0;
    if (call) {
        call();
    } else if (isWrite) {
        answerError = writeSamplesAt(own.get(), bytes, at);
        answer = answerError == 0 ? static_cast<ssize_t>(bytes.size()) : -1;
        // The writer counts none of a write that failed, and by the time it would cut it back, another call on this
        // disk may hang, and the cut with it.
        if (answerError != 0) cutBack(own, at);
    } else {
        answer = readSamplesAt(own.get(), bytes, at);
        answerError = answer < 0 ? errno : 0;
    }

    lock.lock();
    const bool answered = !givenUp;
    if (!answered) {
        lock.unlock();
        // The writer counted nothing of it as written, and may have written the same frames elsewhere since.
        if (isWrite && answerError == 0) cutBack(own, at);
        lock.lock();
        givenUp = false;
        state = State::idle;
    } else {
        result = answer;
        error = answerError;
        state = State::answered;
    }
    byCaller = false;
    // The caller's thread closes nothing: a close that hangs there would hold it where no one watches it.
    if (onTheCallersThread) toClose.emplace_back(own.release());
    // Told after the lock is let go, so that the caller does not wake into it.
    lock.unlock();
    changed.notify_all();
    if (own) static_cast<void>(closeFile(own.release()));
    call = nullptr; // what it holds may be a file to close
    lock.lock();
    return answered;
}

namespace {

Clock::time_point deadlineAfter(double patienceSeconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(patienceSeconds));
}

/// Hands the lane's thread the call set up.
ZV_TURN_CODE void ask(DiskLane& lane, std::unique_lock<std::mutex>& lock) {
    lane.state = State::asked;
    lock.unlock();
    lane.toThread.notify_one();
    lock.lock();
}

/// Hands the lane's thread the call set up on `descriptor`. False when it could not be asked; `lane.error` says why.
ZV_TURN_CODE bool ask(DiskLane& lane, std::unique_lock<std::mutex>& lock, int descriptor) {
    lane.file = os::FileDescriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (!lane.file) {
        lane.error = errno;
        return false;
    }
    ask(lane, lock);
    return true;
}

/// Waits until `deadline` for the answer of the lane's call, which `lane.error` then holds. False when the patience ran
/// out first: a call that has begun is then given up, and hangs until it returns; `lane.error` is ETIMEDOUT.
ZV_TURN_CODE bool awaitAnswer(DiskLane& lane, std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
    if (lane.changed.wait_until(lock, deadline, [&] { return lane.state == State::answered; })) {
        lane.state = State::idle;
        return true;
    }
    lane.error = ETIMEDOUT;
    if (lane.state == State::asked) {
        lane.state = State::idle; // never begun
        lane.threadHangs = true;
        if (lane.file) lane.toClose.push_back(std::move(lane.file));
        lane.work = nullptr;
    } else if (lane.byCaller) {
        giveUpCallersWrite(lane);
        lane.toThread.notify_one();
    } else {
        lane.givenUp = true;
    }
    return false;
}

/// Hands a write that waits for its caller's thread to the lane's thread instead, as someone needs its answer first.
/// Its patience runs from now.
ZV_TURN_CODE void beginIfKept(DiskLane& lane, std::unique_lock<std::mutex>& lock, double patienceSeconds) {
    if (lane.state != State::kept) return;
    lane.deadline = deadlineAfter(patienceSeconds);
    ask(lane, lock);
}

/// Frees the lane for a call of the caller's own. A write handed over is waited for within its own patience and its
/// answer kept; false when that does not return in time, or another call there hangs still.
ZV_TURN_CODE bool makeFree(DiskLane& lane, std::unique_lock<std::mutex>& lock, double patienceSeconds) {
    if (lane.threadHangs) return false;
    if (lane.state == State::idle) return true;
    if (!lane.handedOver) return false;
    beginIfKept(lane, lock, patienceSeconds);
    lane.handedOver = false;
    const bool answered = awaitAnswer(lane, lock, lane.deadline);
    lane.keptAnswer = lane.error;
    return answered;
}

/// Sets up in the lane, once it is free, the write of `bytes` at `offset`. False when it is not.
ZV_TURN_CODE bool setUpWrite(DiskLane& lane, std::unique_lock<std::mutex>& lock, ByteView bytes, off_t offset,
                             double patienceSeconds) {
    if (!makeFree(lane, lock, patienceSeconds)) return false;
    lane.writes = true;
    lane.offset = offset;
    lane.bytes.assign(bytes.begin(), bytes.end());
    return true;
}

DiskLane* find(const std::vector<std::shared_ptr<DiskLane>>& lanes, dev_t device) {
    const auto known = std::ranges::find(lanes, device, [](const auto& lane) { return lane->device; });
    return known != lanes.end() ? known->get() : nullptr;
}

DiskLane* find(const std::vector<std::shared_ptr<DiskLane>>& lanes, const std::string& folder) {
    const auto known = std::ranges::find(lanes, folder, [](const auto& lane) { return lane->folder; });
    return known != lanes.end() ? known->get() : nullptr;
}

/// Whether the lane's call hangs still, as `DiskCalls::hangsOn` tells.
bool hangs(DiskLane& lane) {
    const std::lock_guard lock(lane.mutex);
    if (lane.threadHangs) return true;
    if (lane.state == State::idle) return false;
    // A write handed over hangs once its patience is over; until then the disk may still answer in time.
    return !lane.handedOver || (lane.state != State::answered && Clock::now() >= lane.deadline);
}

/// The calls on folders whose disk was not known that have begun and not returned yet, made by any `DiskCalls`: the
/// engine's start looks at the chosen folder and makes its folders before the blackbox's own calls begin, and a
/// folder whose first call hangs there hangs for the blackbox as well. Any thread.
class FolderCallsUnderWay {
public:
    using Call = std::multimap<std::string, Clock::time_point>::iterator;

    Call begin(const std::string& folder) {
        const std::scoped_lock lock(mutex_);
        return calls_.emplace(folder, Clock::now());
    }

    void end(Call call) {
        const std::scoped_lock lock(mutex_);
        calls_.erase(call);
    }

    /// Whether a call on the folder has been under way for `patienceSeconds` or longer.
    bool hangs(const std::string& folder, double patienceSeconds) {
        const Clock::time_point begunBy = deadlineAfter(-patienceSeconds);
        const std::scoped_lock lock(mutex_);
        const auto [first, last] = calls_.equal_range(folder);
        return std::any_of(first, last, [&](const auto& call) { return call.second <= begunBy; });
    }

private:
    std::mutex mutex_;
    std::multimap<std::string, Clock::time_point> calls_;
};

FolderCallsUnderWay& folderCallsUnderWay() {
    // Never destroyed: a call that hangs may return after the statics are gone.
    static auto* const underWay = new FolderCallsUnderWay;
    return *underWay;
}

} // namespace

DiskCalls::DiskCalls(double patienceSeconds) : patienceSeconds_(patienceSeconds) {}

DiskCalls::~DiskCalls() {
    closeLeftOpen();
    // Closed by the process's end: here they could hang the engine's end.
    for (auto& [device, file] : leftOpen_) static_cast<void>(file.release());
    for (const std::shared_ptr<DiskLane>& lane : lanes_) end(*lane);
    for (const std::shared_ptr<DiskLane>& lane : folderLanes_) end(*lane);
}

void DiskCalls::end(DiskLane& lane) {
    bool hung = false;
    {
        const std::lock_guard lock(lane.mutex);
        lane.ending = true;
        // A thread that closes a descriptor may hang in the close.
        hung = lane.state != State::idle || !lane.threadWaits || !lane.toClose.empty();
    }
    lane.toThread.notify_all();
    // A disk that never answers would hold the engine's end for good. The thread holds its lane.
    if (hung)
        lane.thread.detach();
    else
        lane.thread.join();
}

DiskLane& DiskCalls::laneOf(int descriptor) {
    struct stat status{};
    return laneOn(::fstat(descriptor, &status) == 0 ? status.st_dev : dev_t{});
}

DiskLane& DiskCalls::laneOn(dev_t device) {
    if (DiskLane* known = find(lanes_, device)) return *known;

    auto lane = std::make_shared<DiskLane>(device);
    // The thread holds its lane, so that one left to a call that hangs still has it.
    lane->thread = startThread("zv-bb-disk", ThreadPriority::normal, [lane](const std::stop_token&) { lane->run(); });
    return *lanes_.emplace_back(std::move(lane));
}

DiskLane& DiskCalls::laneIn(const std::string& folder) {
    if (DiskLane* known = find(folderLanes_, folder)) return *known;

    auto lane = std::make_shared<DiskLane>(dev_t{}, folder);
    lane->thread = startThread("zv-bb-disk", ThreadPriority::normal, [lane](const std::stop_token&) { lane->run(); });
    return *folderLanes_.emplace_back(std::move(lane));
}

ZV_TURN_CODE int DiskCalls::write(int descriptor, ByteView bytes, off_t offset) {
    DiskLane& lane = laneOf(descriptor);
    std::unique_lock lock(lane.mutex);
    if (!setUpWrite(lane, lock, bytes, offset, patienceSeconds_)) return ETIMEDOUT;
    if (ask(lane, lock, descriptor)) static_cast<void>(awaitAnswer(lane, lock, deadlineAfter(patienceSeconds_)));
    return lane.error;
}

ssize_t DiskCalls::read(int descriptor, ByteSpan bytes, off_t offset) {
    DiskLane& lane = laneOf(descriptor);
    std::unique_lock lock(lane.mutex);
    if (!makeFree(lane, lock, patienceSeconds_)) {
        errno = ETIMEDOUT;
        return -1;
    }
    lane.writes = false;
    lane.offset = offset;
    lane.bytes.resize(bytes.size());
    if (!ask(lane, lock, descriptor) || !awaitAnswer(lane, lock, deadlineAfter(patienceSeconds_)) || lane.result < 0) {
        errno = lane.error;
        return -1;
    }
    std::copy_n(lane.bytes.begin(), lane.result, bytes.begin());
    return lane.result;
}

ZV_TURN_CODE int DiskCalls::handOver(int descriptor, ByteView bytes, off_t offset) {
    if (handedOver_ != nullptr) return EBUSY;
    DiskLane& lane = laneOf(descriptor);
    std::unique_lock lock(lane.mutex);
    if (!setUpWrite(lane, lock, bytes, offset, patienceSeconds_)) return ETIMEDOUT;
    lane.deadline = deadlineAfter(patienceSeconds_);
    if (whenCallersWriteGivenUp_) {
        lane.file = os::FileDescriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
        if (!lane.file) return errno;
        lane.state = State::kept;
        if (!lane.watches) {
            lane.watches = true;
            lane.lookPeriod = std::min<Clock::duration>(
                kLookPeriod,
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(patienceSeconds_ / 2)));
            lane.whenGivenUp = whenCallersWriteGivenUp_;
            // Those of the turns between two looks, without an allocation a turn.
            lane.toClose.reserve(kDescriptorsToCloseAtALook);
            lane.toThread.notify_one();
        }
    } else if (!ask(lane, lock, descriptor)) {
        return lane.error;
    }
    lane.handedOver = true;
    handedOver_ = lane.shared_from_this();
    return 0;
}

void DiskCalls::makeHandedOverOnTheCallersThread(std::function<void()> whenGivenUp) {
    whenCallersWriteGivenUp_ = std::move(whenGivenUp);
}

ZV_TURN_CODE bool DiskCalls::makeHandedOver() {
    if (handedOver_ == nullptr) return true;
    // The lane, held here: once the write is given up, the box and these calls may be gone before it returns.
    const std::shared_ptr<DiskLane> lane = handedOver_;
    std::unique_lock lock(lane->mutex);
    if (lane->state != State::kept) return true;
    lane->deadline = deadlineAfter(patienceSeconds_);
    // Only a lane's thread that waits watches the write: one that hangs outside a call, as in a close, would let a
    // write that hangs here hold this thread, and the turns, for good. Its own calls are given up in time.
    if (!lane->threadWaits) {
        ask(*lane, lock);
        return true;
    }
    lane->state = State::running;
    lane->byCaller = true;
    return lane->make(lock);
}

ZV_TURN_CODE int DiskCalls::answerOfHandedOver() {
    const std::shared_ptr<DiskLane> lane = std::exchange(handedOver_, nullptr);
    if (lane == nullptr) return 0;
    std::unique_lock lock(lane->mutex);
    if (const std::optional<int> kept = std::exchange(lane->keptAnswer, std::nullopt)) return *kept;
    beginIfKept(*lane, lock, patienceSeconds_);
    lane->handedOver = false;
    static_cast<void>(awaitAnswer(*lane, lock, lane->deadline));
    return lane->error;
}

int DiskCalls::call(dev_t device, std::function<void()> work) {
    return callOn(laneOn(device), std::move(work));
}

int DiskCalls::callIn(const std::string& folder, std::function<void()> work) {
    if (folderCallsUnderWay().hangs(folder, patienceSeconds_)) return ETIMEDOUT;
    return callOn(laneIn(folder), [folder, work = std::move(work)] {
        FolderCallsUnderWay& underWay = folderCallsUnderWay();
        const FolderCallsUnderWay::Call call = underWay.begin(folder);
        work();
        underWay.end(call);
    });
}

int DiskCalls::callOn(DiskLane& lane, std::function<void()> work) {
    std::unique_lock lock(lane.mutex);
    if (!makeFree(lane, lock, patienceSeconds_)) return ETIMEDOUT;
    lane.writes = false;
    lane.work = std::move(work);
    ask(lane, lock);
    return awaitAnswer(lane, lock, deadlineAfter(patienceSeconds_)) ? 0 : lane.error;
}

void DiskCalls::close(dev_t device, os::FileDescriptor file) {
    closeLeftOpen();
    if (!closeOn(device, file)) leftOpen_.emplace_back(device, std::move(file));
}

bool DiskCalls::closeOn(dev_t device, os::FileDescriptor& file) {
    const auto number = std::make_shared<std::atomic<int>>(file.release());
    static_cast<void>(call(device, [number] {
        if (const int descriptor = number->exchange(-1); descriptor >= 0) static_cast<void>(closeFile(descriptor));
    }));
    // Whoever takes the number closes it: the disk's thread once the call has begun, else this one, which keeps it.
    file.reset(number->exchange(-1));
    return !file.valid();
}

void DiskCalls::closeLeftOpen() {
    std::erase_if(leftOpen_, [&](auto& left) { return !hangsOn(left.first) && closeOn(left.first, left.second); });
}

bool DiskCalls::hangs(int descriptor) const {
    struct stat status{};
    return ::fstat(descriptor, &status) == 0 && hangsOn(status.st_dev);
}

bool DiskCalls::hangsOn(dev_t device) const {
    DiskLane* lane = find(lanes_, device);
    return lane != nullptr && blackbox::hangs(*lane);
}

bool DiskCalls::hangsIn(const std::string& folder) const {
    DiskLane* lane = find(folderLanes_, folder);
    return (lane != nullptr && blackbox::hangs(*lane)) || folderCallsUnderWay().hangs(folder, patienceSeconds_);
}

} // namespace zv::blackbox
