// What the link polls, and reports to the model or the producer when it has changed.

#include "base/status/link_feed.h"
#include "session/link/link_backend.h"

namespace zv {
namespace {

constexpr int kTicksPerSecond = 20;
constexpr int kTicksPerEngineRequest = 3 * kTicksPerSecond;
constexpr double kNoLossLevel = -1;

std::optional<double> unlessNegative(double value) {
    return value >= 0 ? std::optional(value) : std::nullopt;
}

TalkLink shownLink(ZVTalkLink link) {
    if (link == ZVTalkLink::connected) return TalkLink::good;
    return link == ZVTalkLink::weak ? TalkLink::weak : TalkLink::none;
}

TalkRoute shownRoute(ZVTalkRoute route, const QString& relayProtocol) {
    if (route == ZVTalkRoute::direct) return TalkRoute::direct();
    return route == ZVTalkRoute::relay ? TalkRoute::relay(relayProtocol) : TalkRoute();
}

} // namespace

void LinkBackend::talkState(ZVTalkLink link, ZVTalkRoute route) {
    lastTalk_.link = shownLink(link);
    lastTalk_.route = shownRoute(route, talk_.stats().relayProtocol);
    report(SessionEvents::Talk{lastTalk_});
}

void LinkBackend::tick() {
    const auto keepAlive = weak_from_this().lock();
    ++ticks_;
    stepVideoYield();
    if (ticks_ % kTicksPerSecond != 0) return;

    announceName();
    reportAspects();
    const ZVTalkStats stats = talk_.stats();
    reportTalkStats(stats);
    sendLoss(stats);
    if (stats.sealRejected > 0 && !std::exchange(signalBadSent_, true)) {
        report(SessionEvents::Seal{{.kind = SealState::Kind::mismatch}});
    }
    if (peer_ && !engine_ && ticks_ % kTicksPerEngineRequest == 0) askEngine();
}

void LinkBackend::stepVideoYield() {
    const auto snapshot = engine_ ? engine_->rawSnapshot() : std::nullopt;
    if (!snapshot) return;
    const int before = video_.stats().yieldLevel;
    const int level = video_.yieldStep({.t = zvv_now(),
                                        .linked = snapshot->linked,
                                        .q_ms = snapshot->take_q_ms,
                                        .rtt_ms = snapshot->e_rtt,
                                        .late = snapshot->take_late});
    if (level != before) ++yieldChanges_;
}

void LinkBackend::reportAspects() {
    const SessionEvents::VideoAspect aspects{.remote = aspect(*video_.remoteBus()), .mine = aspect(*local_->bus())};
    if (std::exchange(lastAspect_, aspects) != aspects) report(aspects);
}

std::optional<double> LinkBackend::aspect(const ZVVFrameBus& bus) {
    const ZVVFramePtr frame = bus.lastFrame();
    if (!frame || frame->width < 1 || frame->height < 1) return std::nullopt;
    const double width = frame->width;
    const double height = frame->height;
    if (const QRectF content = bus.contentRect(); !content.isEmpty()) {
        return (content.width() * width) / (content.height() * height);
    }
    const bool onItsSide = frame->uprightTurn() % 180 == 90;
    return onItsSide ? height / width : width / height;
}

void LinkBackend::reportTalkStats(const ZVTalkStats& stats) {
    TalkStatus status = lastTalk_;
    status.rttMs = unlessNegative(stats.rttMs);
    status.lossPct = unlessNegative(stats.lossPct);
    status.hubUp = stats.hubConnected;
    status.hubRefused = stats.hubRefused;
    if (std::exchange(lastTalk_, status) != status) report(SessionEvents::Talk{status});
}

void LinkBackend::sendLoss(const ZVTalkStats& stats) {
    if (!stats.peerPresent) {
        if (std::exchange(sentLoss_, std::nullopt)) report(SessionEvents::PeerLoss{});
        return;
    }
    const double level = ZVLinkFeed::lossLevel(unlessNegative(stats.lossPct)).value_or(kNoLossLevel);
    if (stats.hubConnected && std::exchange(sentLoss_, level) != level) talk_.sendApp({{"loss", level}});
}

void LinkBackend::linkVerdict(std::optional<ZVLinkGrade> grade) {
    const ZVTalkStats stats = talk_.stats();
    if (stopped_ || !stats.hubConnected || !stats.peerPresent) return;
    if (const auto code = verdictSend_.due(grade, clock_.uptime())) talk_.sendApp({{"grade", *code}});
}

} // namespace zv
