#include "services/video/core/yield.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

using namespace yield_reason;

constexpr int kLowestTier = 2;
constexpr double kLongestStepSeconds = 0.5;
/// Signs of overload this close together are one overload.
constexpr double kSameOverloadSeconds = 2;
/// An increase smaller than `quant` is published once it is this large and the ceiling this old.
constexpr double kSmallIncrease = 1.02;
constexpr double kSmallIncreaseSeconds = 1;
/// A pause back-off above this means that the link flaps.
constexpr double kFlappingBackoff = 2;

constexpr std::uint32_t kPressure = queuePause | lateFrame;
constexpr std::uint32_t kOverload = queueMid | roundTripExcess | queueLow | queueGrowing | roundTripHard;

/// One step of the controller: first what the figures say, then what follows from it.
class YieldStep {
public:
    YieldStep(zvv_yield& state, const zvv_yin& in) : state_(state), config_(state.c), in_(in), now_(in.t) {}

    void measure() {
        if (state_.t_prev >= 0) elapsed_ = std::clamp(now_ - state_.t_prev, 0.0, kLongestStepSeconds);
        state_.t_prev = now_;
        state_.linked = state_.linked || in_.linked;
        if (state_.linked && !in_.linked) reasons_ |= linkDown;
        relaxBackoffs();
        measureLateFrames();
        measureQueue();
        measureRoundTrip();
    }

    void stayIdle() {
        if (!state_.idle) state_.idle_since = now_;
        state_.idle = true;
        state_.clean_since = -1;
        forgetTierHolds();
        state_.why = idle;
    }

    void decide() {
        if (state_.idle) leaveIdle();
        if (reasons_ & kPressure) {
            pause();
        } else if (state_.paused && pauseIsOver()) {
            resume();
        }
        if (!state_.paused) {
            decrease();
            increase();
            if (ceilingIsDue()) publish();
            stepDownIfDue();
            stepUpIfDue();
        }
        conclude();
    }

private:
    [[nodiscard]] double age(double time) const { return now_ - time; }
    [[nodiscard]] bool happenedWithin(double time, double seconds) const { return time >= 0 && age(time) <= seconds; }
    [[nodiscard]] bool quietFor(double time, double seconds) const { return time < 0 || age(time) >= seconds; }
    [[nodiscard]] bool stillOverloaded() const { return !quietFor(state_.over_t, kSameOverloadSeconds); }
    [[nodiscard]] double doubled(double backoff) const { return std::min(backoff * 2, config_.backoff_max); }

    /// Starts `since` unless it runs, and tells whether it has lasted.
    [[nodiscard]] bool held(double& since, double seconds) const {
        if (since < 0) since = now_;
        return age(since) >= seconds;
    }

    [[nodiscard]] double highestRate() const {
        return now_ < state_.esc_until ? std::min(config_.kbps[0], config_.esc_kbps) : config_.kbps[0];
    }

    void relaxBackoffs() {
        if (age(state_.pause_at) >= config_.backoff_reset_s) state_.backoff = 1;
        if (age(state_.tier_dn_t) >= config_.backoff_reset_s) state_.tier_bo = 1;
    }

    void measureLateFrames() {
        if (in_.late < 0) return;
        if (in_.late > 0 && in_.late > state_.late_seen) {
            state_.late_t = now_;
            reasons_ |= lateFrame;
        }
        state_.late_seen = in_.late;
    }

    void measureQueue() {
        const double queue = state_.linked ? in_.q_ms : std::max(in_.q_ms, 0.0);
        if (queue >= 0) followQueue(queue);
        const bool growing = state_.q_slope_ok && state_.q_slope > 0;
        const double predicted =
            growing && queue >= config_.q_mid_ms ? queue + config_.react_s * state_.q_slope : queue;
        if (predicted >= config_.q_pause_ms) {
            reasons_ |= queuePause;
        } else if (predicted >= config_.q_low_ms) {
            reasons_ |= queueLow;
        } else if (predicted >= config_.q_mid_ms) {
            reasons_ |= queueMid;
        }
        if (growing && queue > config_.q_clean_ms) reasons_ |= queueGrowing;
        clean_ = queue >= 0 && queue < config_.q_clean_ms && !(reasons_ & (lateFrame | linkDown));
    }

    void followQueue(double queue) {
        if (state_.q_prev_t >= 0 && now_ > state_.q_prev_t) {
            const double slope = (queue - state_.q_prev) / age(state_.q_prev_t);
            state_.q_slope = state_.q_slope_ok ? (state_.q_slope + slope) / 2 : slope;
            state_.q_slope_ok = true;
        }
        state_.q_prev = queue;
        state_.q_prev_t = now_;
    }

    void measureRoundTrip() {
        RoundTripHistory& history = state_.roundTrips;
        if (in_.rtt_ms > 0) history.add(now_, in_.rtt_ms);
        const double recent = history.recentMinimum(now_, config_.rtt_lo_s);
        const double base = history.base(now_, config_.rtt_base_s);
        const double excess = recent >= 0 && base >= 0 ? recent - base : -1;
        const bool hard = in_.rtt_ms >= config_.rtt_hard_ms;
        if (excess >= config_.rtt_q_ms) reasons_ |= roundTripExcess;
        if (hard) reasons_ |= roundTripHard;
        history.notePressure(now_, hard || in_.rtt_ms <= 0 || base < 0 || in_.rtt_ms - base >= config_.rtt_q_ms);

        const bool doubtful = excess >= config_.rtt_q_clean_ms;
        const bool good = excess >= 0 && !hard &&
                          (!doubtful || (excess < config_.rtt_q_ms && history.mostlyClean(now_, config_.up_win_s)));
        mayIncrease_ = good || (recent < 0 && !state_.linked);
    }

    void leaveIdle() {
        const bool longIdle = age(state_.idle_since) >= config_.start_idle_s;
        state_.idle = false;
        state_.idle_since = -1;
        if (!longIdle || state_.paused) return;

        if (const double start = std::min(config_.start_kbps, highestRate()); state_.rate < start) {
            state_.rate = start;
            ++state_.starts;
        }
        state_.over_at = -1;
        state_.over_t = -1;
        state_.md_t = zvv_yield::kLongAgo;
        if (state_.rate_q != state_.rate) publish();
        while (ceilingAllowsHigherTier()) --state_.tier;
        dropToFittingTier();
    }

    void pause() {
        if (!state_.paused) {
            state_.pre_pause_rate = stillOverloaded() ? std::max(state_.over_at, state_.rate) : state_.rate;
            state_.paused = true;
            state_.pause_at = now_;
            ++state_.pauses;
            if (happenedWithin(state_.pause_end_at, config_.repeat_win_s)) state_.backoff = doubled(state_.backoff);
        }
        if ((reasons_ & lateFrame) && state_.esc_last < state_.pause_at) {
            state_.esc_n = happenedWithin(state_.esc_last, config_.esc_win_s) ? state_.esc_n + 1 : 1;
            state_.esc_last = now_;
        }
        state_.over_t = now_;
        state_.clean_since = -1;
    }

    [[nodiscard]] bool pauseIsOver() {
        if (!clean_) {
            state_.clean_since = -1;
            return false;
        }
        const bool flapping = state_.backoff > kFlappingBackoff;
        const double hold = state_.backoff * (flapping ? config_.flap_hold_s / 2 : config_.pause_clean_s);
        return held(state_.clean_since, hold) && state_.roundTrips.mostlyClean(now_, hold) &&
               quietFor(state_.late_t, config_.late_quiet_s);
    }

    void resume() {
        state_.paused = false;
        state_.pause_end_at = now_;
        if (state_.esc_n >= 2 && state_.pause_at <= state_.esc_last) {
            state_.esc_until = std::max(state_.esc_until, now_ + config_.esc_hold_s[state_.esc_n == 2 ? 0 : 1]);
            ++state_.escs;
        }
        state_.over_at = state_.pre_pause_rate;
        state_.over_t = state_.pause_at;
        state_.rate = std::min(config_.resume_kbps, config_.kbps[0]);
        publish();
        dropToFittingTier();
    }

    [[nodiscard]] double capForReasons() const {
        const double cap = config_.kbps[reasons_ & queueLow ? 2 : reasons_ & queueMid ? 1 : 0];
        return reasons_ & roundTripHard ? std::min(cap, config_.kbps[1]) : cap;
    }

    void decrease() {
        const bool overloaded = reasons_ & kOverload;
        if (const double cap = capForReasons(); state_.rate > cap) {
            decreaseTo(cap);
        } else if (overloaded && age(state_.md_t) >= config_.md_iv_s) {
            decreaseTo(std::max(state_.rate * config_.md, config_.kbps_min));
        }
        if (overloaded) state_.over_t = now_;
    }

    void decreaseTo(double rate) {
        state_.over_at = stillOverloaded() ? std::max(state_.over_at, state_.rate) : state_.rate;
        state_.rate = rate;
        state_.md_t = now_;
        ++state_.mds;
    }

    void increase() {
        if (!clean_ || !mayIncrease_) {
            state_.clean_since = -1;
            return;
        }
        if (state_.clean_since < 0) state_.clean_since = now_;
        if (!quietFor(state_.over_t, config_.clean_hold_s)) return;

        const bool forgotten = state_.over_t >= 0 && age(state_.over_t) >= config_.forget_s;
        if (forgotten || state_.rate > state_.over_at * config_.far) state_.over_at = -1;
        if (state_.over_at >= 0 && state_.rate >= state_.over_at * config_.near) {
            state_.rate += elapsed_ * config_.up_slow * config_.kbps[0];
        } else {
            state_.rate *= std::pow(config_.up_fast, elapsed_);
        }
        state_.rate = std::min(state_.rate, highestRate());
    }

    [[nodiscard]] bool ceilingIsDue() const {
        const double rate = state_.rate;
        const double published = state_.rate_q;
        return rate < published || rate >= published * (1 + config_.quant) ||
               (rate > published * kSmallIncrease && age(state_.rate_q_t) >= kSmallIncreaseSeconds) ||
               (rate >= config_.kbps[0] && published < config_.kbps[0]);
    }

    void publish() {
        state_.rate_q = state_.rate;
        state_.rate_q_t = now_;
        ++state_.rate_changes;
    }

    [[nodiscard]] bool ceilingNeedsLowerTier() const {
        return state_.tier < kLowestTier && state_.rate_q < config_.tier_down[state_.tier];
    }

    [[nodiscard]] bool ceilingAllowsHigherTier() const {
        return state_.tier > 0 && state_.rate_q >= config_.tier_up[state_.tier - 1];
    }

    void forgetTierHolds() {
        state_.up_since = -1;
        state_.dn_since = -1;
    }

    void dropToFittingTier() {
        while (ceilingNeedsLowerTier()) ++state_.tier;
        forgetTierHolds();
    }

    void stepDownIfDue() {
        if (!ceilingNeedsLowerTier()) {
            state_.dn_since = -1;
            return;
        }
        if (!held(state_.dn_since, config_.tier_down_s) && state_.rate_q > config_.kbps[2]) return;
        dropToFittingTier();
        if (happenedWithin(state_.tier_up_t, config_.repeat_win_s) && state_.tier_bo_t != state_.tier_up_t) {
            state_.tier_bo = doubled(state_.tier_bo);
            state_.tier_bo_t = state_.tier_up_t;
        }
        state_.tier_dn_t = now_;
    }

    void stepUpIfDue() {
        if (!ceilingAllowsHigherTier()) {
            state_.up_since = -1;
            return;
        }
        double hold = config_.tier_up_s * state_.tier_bo;
        if (state_.backoff > kFlappingBackoff) hold = std::max(hold, config_.flap_hold_s);
        if (!held(state_.up_since, hold)) return;
        --state_.tier;
        state_.up_since = -1;
        state_.tier_up_t = now_;
    }

    void conclude() {
        if (const int level = state_.paused ? kYieldPaused : state_.tier; level != state_.level) {
            ++(level < state_.level ? state_.ups : state_.downs);
            state_.level = level;
            state_.since = now_;
        }
        if (state_.level == 0 && state_.rate_q >= config_.kbps[0]) {
            state_.why = 0;
        } else if (reasons_ != 0) {
            state_.why = reasons_;
        }
    }

    zvv_yield& state_;
    const zvv_ycfg& config_;
    const zvv_yin& in_;
    const double now_;
    double elapsed_ = 0;
    std::uint32_t reasons_ = 0;
    bool clean_ = false;
    bool mayIncrease_ = false;
};

} // namespace

bool zvv_yield_step(zvv_yield& yield, const zvv_yin& in, zvv_yout& out) {
    const auto visible = [&yield] { return std::tuple(yield.level, yield.paused, yield.rate_q); };
    const auto before = visible();
    YieldStep step(yield, in);
    step.measure();
    if (in.idle) {
        step.stayIdle();
    } else {
        step.decide();
    }
    out = zvv_yield_out(yield);
    return visible() != before;
}

zvv_yout zvv_yield_out(const zvv_yield& yield) {
    return {.level = yield.level,
            .active = !yield.paused,
            .max_kbps = yield.paused ? 0 : yield.rate_q,
            .scale = yield.c.scale[yield.tier],
            .why = yield.why};
}

double zvv_yield_rtt_base(const zvv_yield& yield, double time) {
    return yield.roundTrips.base(time, yield.c.rtt_base_s);
}

const char* zvv_level_name(int level) {
    constexpr std::array names = {"полное", "среднее", "низкое", "пауза"};
    return level >= 0 && level <= kYieldPaused ? names[level] : "?";
}

} // namespace zv
