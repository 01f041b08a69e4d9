/// The link's grade, the warnings about services that share the radio, and the DAW state that the link carries.

#include "session/model/session_model.h"

namespace zv {
namespace {

const char* netHintReason(bool shown, bool netOn, bool recording) {
    if (shown) return "службы включены, связь по Wi-Fi";
    if (recording) return "идёт запись";
    return netOn ? "—" : "службы выключены или связь по кабелю";
}

} // namespace

ZVLinkMeasure SessionModel::linkMeasure() const {
    if (!linkFeed->hasEngine()) return {.rttMs = talk->rttMs, .coreWeak = weakShown()};
    return linkFeed->measure(talk->lossPct, talkUp() ? talk->rttMs : std::nullopt);
}

void SessionModel::gradeTick() {
    const double now = clock_.now();
    const HeaderLink header = headerLink();
    std::optional<ZVLinkGrade> own;
    if ((header == HeaderLink::ok || header == HeaderLink::weak) && !hasLeft()) {
        own = gradeTracker_.feed(linkMeasure(), now);
    } else {
        gradeTracker_.reset();
    }
    linkOwnGrade = own;
    linkGrade = verdict_.shown(own, now);
    linkBlame = verdict_.blame(own, now);
    if (!hasLeft()) backend_->linkVerdict(own);
}

void SessionModel::netBadgeTick() {
    awdl()->setSession(!hasLeft() && (producerWasHere() || talkUp()));

    const bool services = netServicesOn() && !awdl()->showMark();
    const bool gradeBad = linkGrade() == ZVLinkGrade::poor || linkGrade() == ZVLinkGrade::fair;
    const bool shown = netBadge_.feed(services, gradeBad, linkMeasure().rttMs, isRecording(), clock_.now());
    if (showNetBadge.set(shown)) journalSink(ZVNetBadgeRules::line(shown, netServicesOn()));
}

QString SessionModel::netHintLine(bool shown, bool netOn, bool recording) {
    return QString("журнал UI: совет про AirDrop %1 (%2)")
        .arg(shown ? "показан" : "скрыт", netHintReason(shown, netOn, recording));
}

void SessionModel::journalNetHint() {
    const bool shown = showNetHint();
    if (std::exchange(netHintLogged_, shown) != shown) journalSink(netHintLine(shown, netServicesOn(), isRecording()));
}

void SessionModel::receiveDaw(const QString& line) {
    const auto state = ZVDawStateLine::parse(line);
    if (!state) {
        ++dawBad_;
        return;
    }
    if (hasLeft()) return;
    dawTransport = state->transport;
    dawProject = state->project;
    dawIO = state->io;
}

void SessionModel::dawLinkCheck() {
    if (!producerReachable()) dawTransport = std::nullopt;
}

} // namespace zv
