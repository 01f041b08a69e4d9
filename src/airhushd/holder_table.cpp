#include "airhushd/holder_table.h"

#include "os/file_descriptor.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

namespace zv {
namespace {

using std::to_string;

constexpr std::chrono::milliseconds kLockPatience(2000);
constexpr std::chrono::milliseconds kLockRetry(10);
/// A beat this much younger than the one on file is not written down, so that a client beating far faster than
/// every 2 s costs the disk one write a second at most. Against a time-out of 10 s the stamp loses nothing.
constexpr double kBeatResolutionSeconds = 1;

/// One operation's view of the table while it holds the lock.
struct Transaction {
    const std::string& path;
    const zv_awh_ops& ops;
    zv_awh_state table = {};
    zv_awh_state stored = {}; ///< What the file holds.
    zv_awh_res result = {};
    bool saveFailed = false;

    // Every line is one of this file's fixed texts with a pid or a count, under 120 bytes, so none reaches the
    // 255 bytes at which a log line is cut.
    void log(const std::string& line) const {
        if (ops.log) ops.log(line);
    }

    void refuse(std::string reason) {
        result.ok = false;
        result.err = std::move(reason);
    }
};

/// The lock lasts as long as the returned descriptor, which is empty when it could not be had.
os::FileDescriptor takeLock(const std::string& path) {
    os::FileDescriptor file = zv_awh_open(path + ".lock", O_RDWR | O_CREAT);
    if (!file) return {};
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(kLockRetry);
    }
    return file;
}

bool saveChanges(Transaction& work) {
    if (work.saveFailed) return false;
    if (work.table == work.stored) return true;
    if (zv_awh_save(work.path, work.table) == 0) {
        work.stored = work.table;
        return true;
    }
    work.saveFailed = true;
    work.result.err = "состояние не записано";
    work.log("состояние: не записано");
    return false;
}

zv_awh_res run_(const std::string& path, const zv_awh_ops& ops, const std::function<void(Transaction&)>& step) {
    Transaction work{path, ops};
    os::FileDescriptor lock = takeLock(path);
    if (!lock) {
        work.refuse("замок состояния не взят за " + to_string(kLockPatience.count()) + " мс");
        work.log("состояние: " + work.result.err);
        return work.result;
    }
    if (zv_awh_load(path, work.stored) == kAwhBrokenFile) work.log("состояние: файл битый — начато с пустого");
    work.table = work.stored;
    work.result.ok = true;
    work.result.locked = true;
    step(work);
    saveChanges(work);
    lock.reset();

    work.result.snap = work.table.snap;
    work.result.holders = work.table.count();
    work.result.up = ops.get_up();
    return work.result;
}

void lowerIfUp(Transaction& work, const std::string& reason) {
    if (work.ops.get_up() != kAwhUp) return;
    if (work.ops.set_up(false)) {
        ++work.result.changes;
        work.log("awdl0: опущен (" + reason + ")");
    } else {
        work.result.err = "awdl0 не опустился";
        work.log("awdl0: опустить не вышло (" + reason + ")");
    }
}

/// Returns whether awdl0 is up now.
bool raiseIfDown(Transaction& work) {
    const int up = work.ops.get_up();
    if (up == kAwhUnknown) {
        work.result.err = "restore: awdl0 не читается (повтор)";
        return false;
    }
    if (up == kAwhUp) {
        work.log("awdl0: restore — уже поднят");
        return true;
    }
    if (!work.ops.set_up(true)) {
        work.result.err = "restore: awdl0 не поднялся (повтор)";
        work.log("awdl0: restore не вышел — повтор на следующем такте");
        return false;
    }
    ++work.result.changes;
    work.log("awdl0: restore — поднят (как было до сессии)");
    return true;
}

void restore_(Transaction& work) {
    if (work.table.snap == kAwhDown) work.log("awdl0: restore — был опущен до сессии, оставлен опущенным");
    if (work.table.snap != kAwhUp || raiseIfDown(work)) work.table.snap = kAwhUnknown;
}

bool admitHolder(Transaction& work, int pid, double now) {
    if (work.table.holders.size() >= kAwhMaxHolders) {
        work.refuse("держателей больше " + to_string(kAwhMaxHolders));
        return false;
    }
    if (work.table.snap == kAwhUnknown) {
        work.table.snap = work.ops.get_up();
        if (work.table.snap == kAwhUnknown) {
            work.refuse("awdl0 не читается — ничего не меняем");
            work.log("hold " + to_string(pid) + ": awdl0 не читается — отказ");
            return false;
        }
        work.log(std::string("снимок: awdl0 был ") + (work.table.snap == kAwhUp ? "поднят" : "опущен"));
    }
    work.table.holders.push_back({pid, now});
    work.log("держатель " + to_string(pid) + " пришёл (всего " + to_string(work.table.count()) + ")");
    return true;
}

auto findHolder(Transaction& work, int pid) {
    return std::ranges::find(work.table.holders, pid, &zv_awh_holder::pid);
}

void hold_(Transaction& work, int pid, double now) {
    if (const auto holder = findHolder(work, pid); holder != work.table.holders.end()) {
        const double age = now - holder->beat;
        if (age < 0 || age >= kBeatResolutionSeconds) holder->beat = now;
    } else if (!admitHolder(work, pid, now)) {
        return;
    }
    // Lowered without its snapshot on disk, the interface would never be raised again.
    if (work.table.snap != work.stored.snap && !saveChanges(work)) return;
    lowerIfUp(work, "сессия");
}

void release_(Transaction& work, int pid) {
    if (const auto holder = findHolder(work, pid); holder != work.table.holders.end()) {
        work.table.holders.erase(holder);
        work.log("держатель " + to_string(pid) + " ушёл (осталось " + to_string(work.table.count()) + ")");
    }
    if (work.table.holders.empty()) restore_(work);
}

void tick_(Transaction& work, double now, double timeoutSeconds) {
    std::erase_if(work.table.holders, [&](const zv_awh_holder& holder) {
        const bool alive = work.ops.alive(holder.pid);
        // A beat far in the future means that the clock was set back; it must not hold until then.
        if (alive && std::abs(now - holder.beat) <= timeoutSeconds) return false;
        work.log("держатель " + to_string(holder.pid) + " снят: " + (alive ? "нет пульса" : "процесса нет"));
        return true;
    });
    if (work.table.holders.empty()) {
        restore_(work);
    } else {
        lowerIfUp(work, "macOS подняла сама — снова опущен");
    }
}

void term_(Transaction& work) {
    if (!work.table.holders.empty()) {
        work.log("помощник останавливается: держатели (" + to_string(work.table.count()) + ") сняты");
    }
    work.table.holders.clear();
    restore_(work);
}

} // namespace

zv_awh_res zv_awh_hold(const std::string& path, const zv_awh_ops& ops, int pid, double now) {
    return run_(path, ops, [&](Transaction& work) { hold_(work, pid, now); });
}

zv_awh_res zv_awh_release(const std::string& path, const zv_awh_ops& ops, int pid) {
    return run_(path, ops, [&](Transaction& work) { release_(work, pid); });
}

zv_awh_res zv_awh_tick(const std::string& path, const zv_awh_ops& ops, double now, double timeoutSeconds) {
    return run_(path, ops, [&](Transaction& work) { tick_(work, now, timeoutSeconds); });
}

zv_awh_res zv_awh_status(const std::string& path, const zv_awh_ops& ops) {
    return run_(path, ops, [](Transaction&) {});
}

zv_awh_res zv_awh_term(const std::string& path, const zv_awh_ops& ops) {
    return run_(path, ops, term_);
}

} // namespace zv
