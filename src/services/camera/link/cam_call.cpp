#include "services/camera/link/cam_call.h"

namespace zv {

CamCall::CamCall(std::shared_ptr<CamSession> session, std::shared_ptr<ZVVLocalVideo> source,
                 const CamLinkConfig& config, const LogLine& log)
    : session_(std::move(session)),
      signal_(std::make_shared<CamSignal>(config.loopback, std::bind_front(&CamSender::send, CamSender(session_)))),
      video_(source ? ZVTalkRole::producer : ZVTalkRole::artist, source),
      talk_({.role = video_.role(),
             .allowLoopback = config.loopback,
             .log = [log](const QString& line) { log("talk: " + line); }},
            signal_) {
    video_.log = [log](const QString& line) { log("video: " + line); };
    talk_.onPeerConnection = [this](const auto& connection) { video_.attachToPeerConnection(connection); };
}

CamCall::~CamCall() {
    signal_->peerGone();
    talk_.stop();
    video_.detach();
}

} // namespace zv
