// The talk session's connection: making it, offer and answer, candidates and ICE restarts.
// A connection is silent once closed, so no completion here can meet a successor of its own.

#include "runtime/numbers.h"
#include "services/talk/session/talk_session.h"

#include <array>
#include <functional>

namespace zv {
namespace {

using Failure = PeerConnection::Failure;

QString wordFor(SdpKind kind) {
    return kind == SdpKind::offer ? "offer" : "answer";
}

const char* nameOf(IceState state) {
    constexpr std::array names = {"new", "checking", "connected", "completed", "failed", "disconnected", "closed"};
    return names[static_cast<int>(state)];
}

} // namespace

bool ZVTalkSession::makePC() {
    if (connection_) return true;
    const bool processing = processesVoice();
    try {
        connection_ = std::make_shared<PeerConnection>(
            factory_, rtcConfig(), processing,
            PeerConnection::Events{.candidateFound = std::bind_front(&ZVTalkSession::sendCandidate, this),
                                   .iceStateChanged = std::bind_front(&ZVTalkSession::iceStateChanged, this)});
    } catch (const ZVTalkError& error) {
        log("соединение: не создано: " + error.text());
        return false;
    }
    if (isProducer()) connection_->addTalkTransceiver();
    digest_ = {};
    device_->reopen();
    log(formatText("соединение: создано (обработка %s, маршрут %s)", processing ? "штатная" : "выкл",
                   config_.relayOnly ? "только через сервер" : "любой"));
    if (onPeerConnection) onPeerConnection(connection_);
    return true;
}

void ZVTalkSession::closePC() {
    if (!connection_) return;
    device_->close();
    if (onPeerConnection) onPeerConnection(nullptr);
    std::exchange(connection_, nullptr)->close();
    remoteSet_ = false;
    pendingCandidates_.clear();
    disconnectedSince_.reset();
    stats_.route = ZVTalkRoute::unknown;
    stats_.relayProtocol.clear();
    stats_.rttMs = -1;
    stats_.lossPct = -1;
    // The voice counts are the closed connection's own: the next one reports from nothing.
    stats_.voicePacketsSent = 0;
    stats_.voiceEnergySent = 0;
    stats_.voiceSecondsSent = 0;
    log("соединение: закрыто");
    publish();
}

void ZVTalkSession::reconfigure() {
    if (const Failure failure = connection_->configure(rtcConfig())) log("TURN: серверы не приняты: " + *failure);
}

void ZVTalkSession::offer(bool restart) {
    if (!stats_.peerPresent || !stats_.hubConnected || !makePC()) return;
    const auto sent = [this, restart] { log(formatText("offer отправлен%s", restart ? " (ICE restart)" : "")); };
    connection_->createOffer(restart, sendDescription(SdpKind::offer, sent));
}

void ZVTalkSession::answer() {
    if (!connection_->attachTalkTrack()) log("дорожка не прикрепилась к offer");
    connection_->createAnswer(sendDescription(SdpKind::answer, [this] {
        log("answer отправлен");
        logTwcc();
    }));
}

/// What becomes of a description that WebRTC has made: it is edited, set and sent.
PeerConnection::Described ZVTalkSession::sendDescription(SdpKind kind, std::function<void()> sent) {
    return [this, kind, sent](const Failure& notMade, const QString& made) {
        if (notMade) return log(wordFor(kind) + ": " + *notMade);
        const QString sdp = zvt_opus(made);
        connection_->setLocalDescription(kind, sdp, [this, kind, sent, sdp](const Failure& notSet) {
            if (notSet) return log(wordFor(kind) + " setLocal: " + *notSet);
            signal({{"kind", "sdp"}, {"type", wordFor(kind)}, {"sdp", zvt_sdp_filter(sdp, candidatePolicy())}});
            sent();
        });
    };
}

void ZVTalkSession::takeDescription(const Json& message) {
    const SdpKind kind = jsonText(message, "type") == "offer" ? SdpKind::offer : SdpKind::answer;
    if (kind == SdpKind::offer && isProducer()) {
        return log("встречный offer от исполнителя — пропущен (offer шлёт продюсер)");
    }
    if ((kind == SdpKind::answer && !connection_) || !makePC()) return;
    const QString sdp = zvt_sdp_filter(jsonText(message, "sdp").value_or(""), candidatePolicy());
    connection_->setRemoteDescription(kind, sdp, [this, kind](const Failure& failure) {
        if (failure) return log(QString("remote %1: %2").arg(wordFor(kind), *failure));
        remoteDescriptionSet(kind);
    });
}

void ZVTalkSession::remoteDescriptionSet(SdpKind kind) {
    remoteSet_ = true;
    if (kind == SdpKind::answer) logTwcc();
    for (const IceCandidateLine& line : std::exchange(pendingCandidates_, {})) connection_->addCandidate(line);
    if (kind == SdpKind::offer) answer();
}

void ZVTalkSession::logTwcc() const {
    const auto local = connection_->localDescription();
    const auto remote = connection_->remoteDescription();
    if (!local || !remote) return;
    log(QString("transport-cc видео: моё — %1; собеседника — %2").arg(zvt_twcc(*local), zvt_twcc(*remote)));
}

void ZVTalkSession::sendCandidate(const IceCandidateLine& line) {
    if (!zvt_cand_ok(line.candidate, candidatePolicy())) return;
    signal({{"kind", "ice"}, {"candidate", line.candidate}, {"mid", line.mid}, {"mline", line.mline}});
}

void ZVTalkSession::takeCandidate(const Json& message) {
    const IceCandidateLine line{.candidate = jsonText(message, "candidate").value_or(""),
                                .mid = jsonText(message, "mid").value_or(""),
                                .mline = saturate<int>(jsonNumber(message, "mline").value_or(0))};
    if (!zvt_cand_ok(line.candidate, candidatePolicy())) return;
    if (remoteSet_) {
        connection_->addCandidate(line);
    } else {
        pendingCandidates_.push_back(line);
    }
}

void ZVTalkSession::iceStateChanged(IceState state) {
    log(formatText("ICE: %s", nameOf(state)));
    if (state != IceState::disconnected) {
        disconnectedSince_.reset();
    } else if (!disconnectedSince_) {
        disconnectedSince_ = clock_.uptime();
    }
    if (state == IceState::failed) restartIceQ();
    poll();
}

void ZVTalkSession::restartIce() {
    if (connection_) restartIceQ();
}

void ZVTalkSession::restartIceQ() {
    ++stats_.iceRestarts;
    disconnectedSince_.reset();
    if (isProducer()) {
        offer(true);
    } else {
        signal({{"kind", "restart"}});
    }
}

} // namespace zv
