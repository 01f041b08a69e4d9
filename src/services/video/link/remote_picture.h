#pragma once

#include "runtime/clock.h"
#include "runtime/text.h"
#include "services/video/core/remote_pause.h"
#include "services/video/frames/display_delay.h"
#include "services/video/frames/frame_bus.h"

#include <QSize>

#include <optional>

namespace zv {

/// The receiving half of a video link: from what the peer announces and from how its frames arrive, decides
/// what the views show. Main thread only.
class RemotePicture {
public:
    struct Events {
        LogLine log;
        std::function<void(ZVVState, int peerLevel)> stateChanged;
        std::function<void(QRectF screen, QRectF face)> shareChanged;
    };

    /// With `delayed`, frames reach the bus through a display delay.
    RemotePicture(bool delayed, Clock& clock, Events events);

    [[nodiscard]] const ZVVBusPtr& bus() const { return bus_; }
    [[nodiscard]] ZVVDelay* delay() const { return delay_.get(); }
    [[nodiscard]] ZVVState state() const { return bus_->state(); }

    void remoteCam(bool on, int level);
    void remoteShare(const QRectF& screen, const QRectF& face);
    void takeFrame(const ZVVFramePtr& frame);

    void connectionMade() { gone_ = false; }
    void connectionClosed();
    void forgetPeer();

private:
    enum class Camera { unknown, off, on };

    void forgetAnnouncements();
    void watch();
    [[nodiscard]] ZVVState displayState() const;
    /// A reason is logged when the state changes.
    void applyRemote(const QString& reason = {});
    void resolvePendingShare(const ZVVFrame& frame);
    void logPauseEvent();

    Clock& clock_;
    Events events_;
    const ZVVBusPtr bus_ = std::make_shared<ZVVFrameBus>("remote");
    std::unique_ptr<ZVVDelay> delay_;

    Camera camera_ = Camera::unknown;
    int peerLevel_ = 0;
    zvv_rpause pause_;
    double lastFrameTime_ = 0; ///< Or when frames became due again.
    bool framesSeen_ = false;
    bool stale_ = false; ///< Frames stopped unannounced.
    bool lost_ = false;  ///< The connection closed while the peer's video was on.
    bool gone_ = false;  ///< The peer left.

    /// The last frame before a change between camera and screen.
    struct OldLayout {
        QSize size;
        double changedAt;
    };
    QRectF screen_;
    QRectF face_;
    std::optional<OldLayout> oldLayout_;

    Timer watchdog_;
};

} // namespace zv
