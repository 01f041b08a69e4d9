#include "services/video/link/remote_picture.h"

#include "services/video/core/yield.h"

namespace zv {
namespace {

constexpr double kWatchSeconds = 0.25;
constexpr double kStaleSeconds = 2;
/// After this long, a frame of the old size is taken to be of the new layout too.
constexpr double kLayoutChangeSeconds = 0.5;

const char* describe(ZVVState state) {
    switch (state) {
    case ZVVState::off: return "сцена «камера выключена»";
    case ZVVState::live: return "живое";
    case ZVVState::held: return "последний кадр + плашка";
    case ZVVState::reconnecting: return "переподключение (последний кадр размыт + крутилка)";
    }
    return "?";
}

QString describe(const zvv_rpause_news& event) {
    using Kind = zvv_rpause_news::Kind;
    switch (event.kind) {
    case Kind::framesDuringPause:
        return formatText("пауза: кадры идут при сигнале паузы (%.1f с после него) — плашка снята", event.seconds);
    case Kind::endedWhileFlowing: return formatText("пауза снята кадрами, сигнал пришёл через %.1f с", event.seconds);
    case Kind::firstFrameAfter:
        return formatText("пауза: сигнал выхода без кадров, кадры пошли через %.1f с", event.seconds);
    case Kind::noFrameAfter: return formatText("пауза: сигнал выхода без кадров, их нет уже %.1f с", event.seconds);
    case Kind::none: break;
    }
    return {};
}

} // namespace

RemotePicture::RemotePicture(bool delayed, Clock& clock, Events events)
    : clock_(clock),
      events_(std::move(events)),
      delay_(delayed ? std::make_unique<ZVVDelay>(bus_, clock) : nullptr),
      watchdog_(clock.every(kWatchSeconds, [this] { watch(); })) {}

void RemotePicture::remoteCam(bool on, int level) {
    const Camera camera = on ? Camera::on : Camera::off;
    const bool changed = camera != camera_ || level != peerLevel_;
    const bool paused = level == kYieldPaused;
    const double now = clock_.uptime();
    if ((on && camera_ != Camera::on) || (!paused && peerLevel_ == kYieldPaused)) lastFrameTime_ = now;

    if (on) {
        if (paused) stale_ = false;
        zvv_rpause_signal(pause_, paused, now);
    } else {
        forgetAnnouncements();
        lost_ = false;
    }
    camera_ = camera;
    peerLevel_ = level;
    if (!changed) return;

    logPauseEvent();
    const char* scene = on ? describe(paused ? ZVVState::held : ZVVState::live) : "сцена с инициалом";
    events_.log(
        formatText("собеседник: камера %s, ступень %s → %s", on ? "вкл" : "выкл", zvv_level_name(level), scene));
    applyRemote();
}

void RemotePicture::remoteShare(const QRectF& screen, const QRectF& face) {
    if (screen == screen_ && face == face_) return;
    if (screen.isEmpty() != screen_.isEmpty()) {
        oldLayout_.reset();
        if (const auto last = bus_->lastFrame()) oldLayout_ = {{last->width, last->height}, clock_.uptime()};
    }
    screen_ = screen;
    face_ = face;

    const bool pending = oldLayout_.has_value();
    const QRectF shownFace = pending ? QRectF() : face;
    bus_->setShareLayout(screen, shownFace, pending);
    if (pending) bus_->refresh();
    const char* layout = screen.isEmpty() ? "камера" : face.isEmpty() ? "показ экрана" : "показ экрана с лицом";
    events_.log(formatText("собеседник: %s%s", layout, pending ? " — нового кадра ещё нет: прежний размыт" : ""));
    events_.shareChanged(screen, shownFace);
}

void RemotePicture::takeFrame(const ZVVFramePtr& frame) {
    lastFrameTime_ = clock_.uptime();
    if (camera_ == Camera::off || gone_) return;
    framesSeen_ = true;
    stale_ = false;
    lost_ = false;
    zvv_rpause_frame(pause_, lastFrameTime_);
    logPauseEvent();
    resolvePendingShare(*frame);
    applyRemote("кадры идут");
    if (delay_) {
        delay_->push(frame);
    } else {
        bus_->publish(frame);
    }
}

void RemotePicture::resolvePendingShare(const ZVVFrame& frame) {
    if (!oldLayout_) return;
    const double waited = clock_.uptime() - oldLayout_->changedAt;
    if (QSize(frame.width, frame.height) == oldLayout_->size && waited < kLayoutChangeSeconds) return;
    oldLayout_.reset();
    bus_->setShareLayout(screen_, face_);
    events_.log(formatText("собеседник: кадр %s пришёл через %.2f с (%dx%d)", screen_.isEmpty() ? "камеры" : "экрана",
                           waited, frame.width, frame.height));
    if (!face_.isEmpty()) events_.shareChanged(screen_, face_);
}

void RemotePicture::connectionClosed() {
    lost_ = !gone_ && (lost_ || (framesSeen_ && camera_ != Camera::off));
    forgetAnnouncements();
    if (delay_) delay_->clear();
    applyRemote("связь видео закрыта");
    if (!lost_) remoteShare({}, {});
}

void RemotePicture::forgetPeer() {
    forgetAnnouncements();
    gone_ = true;
    lost_ = false;
    applyRemote("собеседник ушёл");
    remoteShare({}, {});
}

void RemotePicture::forgetAnnouncements() {
    camera_ = Camera::unknown;
    peerLevel_ = 0;
    framesSeen_ = false;
    stale_ = false;
    zvv_rpause_reset(pause_);
}

void RemotePicture::watch() {
    const double now = clock_.uptime();
    const bool stoppedFlowing = zvv_rpause_tick(pause_, now);
    logPauseEvent();
    if (stoppedFlowing) applyRemote("кадры встали при сигнале паузы");

    const bool framesDue = framesSeen_ && camera_ != Camera::off && peerLevel_ != kYieldPaused;
    if (!framesDue || stale_ || now - lastFrameTime_ <= kStaleSeconds) return;
    stale_ = true;
    applyRemote(formatText("кадров нет %.1f с без сигнала", kStaleSeconds));
}

ZVVState RemotePicture::displayState() const {
    if (gone_ || camera_ == Camera::off) return ZVVState::off;
    if (stale_ || lost_) return ZVVState::reconnecting;
    if (pause_.sig && !pause_.flowing) return ZVVState::held;
    return camera_ == Camera::on || framesSeen_ ? ZVVState::live : ZVVState::off;
}

void RemotePicture::applyRemote(const QString& reason) {
    const ZVVState next = displayState();
    if (next == state()) return;
    if (next == ZVVState::off) {
        bus_->publish(nullptr);
        if (delay_) delay_->clear();
    }
    bus_->setState(next);
    if (!reason.isEmpty()) events_.log(QString("собеседник: %1 → %2").arg(reason, describe(next)));
    events_.stateChanged(next, peerLevel_);
}

void RemotePicture::logPauseEvent() {
    if (const QString line = describe(zvv_rpause_event(pause_)); !line.isEmpty()) events_.log(line);
}

} // namespace zv
