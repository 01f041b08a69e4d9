#pragma once

#include "runtime/clock.h"
#include "runtime/observation.h"

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace zv {

enum class ZVApplyPhase { applying, applied, failed };

/// How far the running system has taken a change.
enum class ZVApplyCheck {
    ok,
    pending, ///< not yet; wait until the time-out
    failed,
    deferred, ///< the system is busy; the time-out starts again
    idle,     ///< there is nothing to verify any more
};

/// In seconds.
namespace ZVApplyTiming {

inline constexpr double debounce = 0.7;    ///< from the last change to the commit
inline constexpr double minApplying = 1.0; ///< from the first change
inline constexpr double timeout = 5.0;
inline constexpr double appliedFor = 2.5;

} // namespace ZVApplyTiming

/// Turns changes of settings, named by `Key`, into the feedback shown beside each: applying, applied or
/// failed. The owner says what committing and checking mean; this decides when. Main thread.
template <class Key>
class ZVApplyFeedback {
public:
    Observable<std::map<Key, ZVApplyPhase>> phases;

    std::function<void()> commit = [] {};
    std::function<void()> retryCommit; ///< when set, takes the place of `commit` in a retry
    std::function<ZVApplyCheck(double now)> check = [](double) { return ZVApplyCheck::ok; };

    /// With `autoTick` it ticks itself while it has something to show; without, the owner calls `tick`.
    /// All times are the clock's uptime.
    explicit ZVApplyFeedback(bool autoTick, Clock& clock = systemClock()) : autoTick_(autoTick), clock_(clock) {}

    [[nodiscard]] std::optional<ZVApplyPhase> phase(const Key& key) const {
        const auto found = phases->find(key);
        return found == phases->end() ? std::nullopt : std::optional(found->second);
    }

    [[nodiscard]] int commits() const { return commits_(); }
    [[nodiscard]] bool failed() const { return stage_() == Stage::failed; }
    [[nodiscard]] bool waiting() const { return stage_() == Stage::waiting; }

    /// Marks the keys as applying and starts the debounce again, so a burst of changes is committed once.
    void changed(const std::set<Key>& keys, std::optional<double> at = {}) {
        if (keys.empty()) return;
        const double now = at.value_or(clock_.uptime());
        const Stage stage = stage_.peek();
        if (stage == Stage::shown || stage == Stage::idle) phases = {};
        if (stage != Stage::waiting && stage != Stage::verifying) beginApplying(now);
        for (const Key& key : keys) phases.edit()[key] = ZVApplyPhase::applying;
        enter(Stage::waiting, now);
    }

    /// Commits again after a failure.
    void retry(std::optional<double> at = {}) {
        if (stage_.peek() != Stage::failed) return;
        const double now = at.value_or(clock_.uptime());
        beginApplying(now);
        commitAndVerify(retryCommit ? retryCommit : commit, now);
    }

    void tick(double now) {
        const Stage stage = stage_.peek();
        if (stage == Stage::waiting && reached(now - stageSince_, ZVApplyTiming::debounce))
            commitAndVerify(commit, now);
        if (stage == Stage::verifying) verify(now);
        if (stage == Stage::shown && reached(now - stageSince_, ZVApplyTiming::appliedFor)) drop(now);
    }

private:
    enum class Stage { idle, waiting, verifying, shown, failed };

    static constexpr double kTickSeconds = 0.1;

    /// With a nanosecond of slack, so that a tick that falls exactly on the limit counts.
    static bool reached(double elapsed, double limit) { return elapsed >= limit - 1e-9; }

    void beginApplying(double now) {
        started_ = now;
        setAll(ZVApplyPhase::applying);
    }

    void commitAndVerify(const std::function<void()>& operation, double now) {
        ++commits_.edit();
        operation();
        enter(Stage::verifying, now);
        verify(now);
    }

    void verify(double now) {
        switch (check(now)) {
        case ZVApplyCheck::ok:
            if (reached(now - started_, ZVApplyTiming::minApplying)) succeed(now);
            break;
        case ZVApplyCheck::pending:
            if (now - stageSince_ >= ZVApplyTiming::timeout) fail(now);
            break;
        case ZVApplyCheck::failed: fail(now); break;
        case ZVApplyCheck::deferred: enter(Stage::verifying, now); break;
        case ZVApplyCheck::idle: drop(now); break;
        }
    }

    void succeed(double now) {
        setAll(ZVApplyPhase::applied);
        enter(Stage::shown, now);
    }

    void fail(double now) {
        setAll(ZVApplyPhase::failed);
        enter(Stage::failed, now);
    }

    void drop(double now) {
        phases = {};
        enter(Stage::idle, now);
    }

    void setAll(ZVApplyPhase phase) {
        for (auto& entry : phases.edit()) entry.second = phase;
    }

    void enter(Stage stage, double now) {
        stage_ = stage;
        stageSince_ = now;
        if (stage == Stage::idle || stage == Stage::failed) {
            timer_.cancel();
        } else if (autoTick_ && !timer_.isActive()) {
            timer_ = clock_.every(kTickSeconds, [this] { tick(clock_.uptime()); });
        }
    }

    const bool autoTick_;
    Clock& clock_;
    Observable<int> commits_;
    Observable<Stage> stage_;
    double stageSince_ = 0;
    double started_ = 0; ///< of the current burst of changes, or of the last retry
    Timer timer_;
};

} // namespace zv
