// The hybrid policy's questions and answers over TCP. The payload of an ALIVE frame is:
// question u32 | echoed question u32 | flags u8 | three zero bytes.

#include "engine/udp/hybrid_policy.h"
#include "engine/wire/frame.h"

#include <algorithm>

namespace zv {
namespace {

using Liveness = zv_hyb::Liveness;

constexpr std::size_t kPayloadBytes = zv_hyb::kAliveFrameBytes - kFrameHeaderBytes;
constexpr std::size_t kPaddingBytes = 3;
constexpr std::uint8_t kQuestionFlag = 1;
constexpr double kMinRttWindowSeconds = 10;

std::size_t writeAlive(ByteSpan out, std::uint32_t question, std::uint32_t echo) {
    ByteWriter writer = beginFrame(out, FrameType::alive, 0, kPayloadBytes);
    return writer.u32(question).u32(echo).u8(question != 0 ? kQuestionFlag : 0).zeros(kPaddingBytes).size();
}

double smallerMeasured(double first, double second) {
    return first > 0 && second > 0 ? std::min(first, second) : std::max(first, second);
}

double smallestRttMs(const Liveness& liveness) {
    return smallerMeasured(liveness.minRttMs, liveness.previousMinRttMs);
}

double ageMs(const Liveness& liveness, std::uint32_t question, Ticks now) {
    return ticksToMs(ticksSince(liveness.askedAt[question % liveness.askedAt.size()], now));
}

std::uint32_t oldestRemembered(const Liveness& liveness) {
    const auto remembered = static_cast<std::uint32_t>(liveness.askedAt.size());
    return liveness.lastQuestion - std::min(liveness.lastQuestion, remembered) + 1;
}

void noteRoundTrip(Liveness& liveness, Ticks now) {
    if (ticksToSeconds(ticksSince(liveness.windowStart, now)) >= kMinRttWindowSeconds) {
        liveness.previousMinRttMs = liveness.minRttMs;
        liveness.minRttMs = 0;
        liveness.windowStart = now;
    }
    liveness.minRttMs = smallerMeasured(liveness.minRttMs, liveness.lastRttMs);
}

void takeAnswer(zv_hyb& hyb, std::uint32_t echo, Ticks now) {
    Liveness& liveness = hyb.liveness;
    if (echo < oldestRemembered(liveness) || echo > liveness.lastQuestion) return;
    liveness.peerAnswers = true;
    liveness.lastRttMs = ageMs(liveness, echo, now);
    liveness.highestAnswered = std::max(liveness.highestAnswered, echo);
    ++hyb.counters.answersReceived;
    hyb.counters.largestRttMs = std::max(hyb.counters.largestRttMs, liveness.lastRttMs);

    if (liveness.lastRttMs <= zv_hyb_fresh_ms(hyb) && echo > liveness.highestFresh) {
        if (liveness.firstOfSilence > liveness.highestFresh && liveness.firstOfSilence <= echo) {
            liveness.silenceAnsweredAt = now;
        }
        liveness.highestFresh = echo;
    }
    noteRoundTrip(liveness, now);
}

} // namespace

double zv_hyb_fresh_ms(const zv_hyb& hyb) {
    return std::max(zv_hyb_fail_ms(hyb) / 2, 2 * smallestRttMs(hyb.liveness));
}

std::size_t zv_hyb_alive_enc(zv_hyb& hyb, ByteSpan out, std::uint32_t echo, Ticks now) {
    if (echo != 0) return writeAlive(out, 0, echo);

    Liveness& liveness = hyb.liveness;
    // A peer that does not echo still learns from an empty frame that TCP works.
    if (!liveness.peerAnswers && liveness.lastQuestion != 0) return zv_enc_frame(out, FrameType::alive, 0, {});
    const std::uint32_t question = ++liveness.lastQuestion;
    liveness.askedAt[question % liveness.askedAt.size()] = liveness.lastAskedAt = now;
    if (liveness.firstOfSilence == 0) liveness.firstOfSilence = question;
    ++hyb.counters.questionsSent;
    return writeAlive(out, question, 0);
}

std::uint32_t zv_hyb_alive_rx(zv_hyb& hyb, ByteView payload, Ticks now) {
    if (payload.size() < kPayloadBytes) return 0;
    ByteReader reader(payload);
    const std::uint32_t question = reader.u32();
    const std::uint32_t echo = reader.u32();
    const bool isQuestion = (reader.u8() & kQuestionFlag) != 0 && question != 0;

    if (echo != 0) takeAnswer(hyb, echo, now);
    if (!isQuestion) {
        // An answer is not traffic of the peer's own.
        if (echo != 0 && hyb.tcp.last == now) hyb.tcp = hyb.tcp_before;
        return 0;
    }
    ++hyb.counters.questionsReceived;
    hyb.liveness.peerAskedAt = now;
    return question;
}

double zv_hyb_e2e_lag(const zv_hyb& hyb, Ticks now) {
    const Liveness& liveness = hyb.liveness;
    if (!liveness.peerAnswers) return 0;
    const std::uint32_t unanswered = std::max(liveness.highestAnswered + 1, oldestRemembered(liveness));
    const double waitingMs = unanswered <= liveness.lastQuestion ? ageMs(liveness, unanswered, now) : 0;
    return std::max(0.0, std::max(liveness.lastRttMs, waitingMs) - smallestRttMs(liveness));
}

bool zv_hyb_live_hold(const zv_hyb& hyb, bool holding, Ticks now, double& lag_ms, double limit_ms) {
    lag_ms = 0;
    if (limit_ms <= 0 || hyb.live_on_udp || !hyb.liveness.peerAnswers) return false;
    lag_ms = zv_hyb_e2e_lag(hyb, now);
    return holding ? lag_ms >= limit_ms / 2 : lag_ms > limit_ms;
}

} // namespace zv
