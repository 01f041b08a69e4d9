#pragma once

#include "services/camera/link/cam_signal.h"
#include "services/talk/session/talk_session.h"
#include "services/video/link/video_link.h"

#include <memory>

namespace zv {

struct CamLinkConfig {
    bool loopback = false; ///< Both ends may be on this computer.
};

/// One end of the video connection that is negotiated inside a camera session. It is a talk session of its own,
/// apart from the producer's. Destroying it ends the video, but does not close the session. Main thread only.
class CamCall {
public:
    /// The phone gives its `source` and makes the offer; the computer gives none, and answers.
    CamCall(std::shared_ptr<CamSession> session, std::shared_ptr<ZVVLocalVideo> source, const CamLinkConfig& config,
            const LogLine& log);
    ~CamCall();

    void start() { talk_.start(); }
    /// The payload of one of the session's app messages.
    void incoming(const QByteArray& payload) { signal_->incoming(payload); }

    [[nodiscard]] const std::shared_ptr<CamSession>& session() const { return session_; }
    [[nodiscard]] ZVVideoLink& video() { return video_; }
    [[nodiscard]] std::int64_t droppedNonHost() const { return signal_->droppedOut() + signal_->droppedIn(); }

private:
    const std::shared_ptr<CamSession> session_;
    const std::shared_ptr<CamSignal> signal_;
    ZVVideoLink video_;
    ZVTalkSession talk_;
};

} // namespace zv
