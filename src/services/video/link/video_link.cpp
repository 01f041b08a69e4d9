#include "services/video/link/video_link.h"

#include "services/talk/webrtc/video_channel.h"
#include "services/video/link/state_message.h"

#include <QDateTime>

#include <functional>

namespace zv {
namespace {

constexpr double kStatsSeconds = 1;
constexpr int kTicksPerSummary = 10;
constexpr int kStartCeilingBitsPerSecond = 1'800'000;

const char* presence(bool present) {
    return present ? "есть" : "НЕТ";
}

} // namespace

ZVVideoLink::ZVVideoLink(ZVTalkRole role, std::shared_ptr<ZVVLocalVideo> local, Clock& clock)
    : role_(role), local_(std::move(local)), clock_(clock), remote_(!isArtist(), clock, remoteEvents()) {
    if (!local_) return;
    localChanges_ = local_->onRunningChanged([this] {
        applySource();
        applySender(true);
        sendState();
    });
}

ZVVideoLink::~ZVVideoLink() {
    log = nullptr;
    testBeforeWebRTCCalls = nullptr;
    detach();
}

RemotePicture::Events ZVVideoLink::remoteEvents() {
    const auto later = [this](const auto& callback) {
        return [this, &callback](auto... arguments) {
            mailbox_.post([&callback, arguments...] {
                if (const auto copy = callback) copy(arguments...);
            });
        };
    };
    return {[this](const QString& line) { write(line); }, later(onRemoteState), later(onRemoteShare)};
}

void ZVVideoLink::write(const QString& line) const {
    if (!log) return;
    const QTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(clock_.now() * 1000)).time();
    log(formatText("[%02d:%02d:%02d.%03d] видео: ", time.hour(), time.minute(), time.second(), time.msec()) + line);
}

void ZVVideoLink::attachToPeerConnection(const std::shared_ptr<PeerConnection>& connection) {
    detach();
    if (!connection) return;
    connection_ = connection;
    channel_ = std::make_unique<VideoChannel>(
        connection, !isArtist(),
        VideoChannel::Encoding{.active = localSends(), .maxBitsPerSecond = kStartCeilingBitsPerSecond},
        VideoChannel::Events{.channelStateChanged = std::bind_front(&ZVVideoLink::channelStateChanged, this),
                             .messageReceived = std::bind_front(&ZVVideoLink::takeMessage, this),
                             .frameReceived = std::bind_front(&ZVVideoLink::renderFrame, this)});
    if (!isArtist()) preferH264();
    if (local_) local_->addOutput(channel_->output());
    remote_.connectionMade();
    if (localSharesScreen()) {
        applySource();
        applySender(true);
    }
    write(formatText("подключено к разговору (%s, streamId zvv, транссивер %s, приём %s)",
                     isArtist() ? "исполнитель" : "продюсер", presence(channel_->hasTransceiver()),
                     presence(channel_->hasReceivedTrack())));
    statTimer_ = clock_.every(kStatsSeconds, [this] { statTick(); });
}

void ZVVideoLink::preferH264() {
    const auto [variants, failure] = channel_->preferH264();
    if (variants == 0) {
        write("ОШИБКА: в возможностях приёмника нет H.264 — кодек выберет WebRTC");
    } else if (failure) {
        write("ОШИБКА: H.264 в предпочтения не встал: " + *failure);
    } else {
        write(formatText("кодеки видео: только H.264 (%zu вариантов) + rtx", variants));
    }
}

void ZVVideoLink::detach() {
    statTimer_.cancel();
    attachment_.renew();
    connection_.reset();
    shareHeight_.reset();
    applied_.reset();
    auto channel = std::move(channel_);

    if (testBeforeWebRTCCalls) testBeforeWebRTCCalls();
    if (channel && local_) local_->removeOutput(channel->output());
    channel.reset();
    remote_.connectionClosed();
}

void ZVVideoLink::channelStateChanged(bool open) {
    write(formatText("канал данных видео: %s",
                     open ? "открыт" : "закрыт (сигнал камеры — только по кадрам, таймаут 2 с)"));
    if (!open) return;
    applySender(false); // Settings that were due before the negotiation had no encoding to go to.
    sendState();
}

void ZVVideoLink::sendState() {
    if (!channel_) return;
    VideoStateMessage message{.cameraOn = localSends(), .level = isArtist() ? levelInForce() : 0};
    if (local_) {
        message.screen = local_->bus()->contentRect();
        message.face = local_->bus()->faceRect();
    }
    channel_->sendMessage(message.encode());
}

void ZVVideoLink::takeMessage(const QByteArray& text) {
    const auto message = VideoStateMessage::decode(text);
    if (!message) return;
    remote_.remoteShare(message->screen, message->face);
    remoteCam(message->cameraOn, message->level);
}

void ZVVideoLink::remoteCam(bool on, int level) {
    if (!isArtist()) stats_.yieldLevel = level;
    remote_.remoteCam(on, level);
}

void ZVVideoLink::renderFrame(const ZVVFramePtr& frame, std::uint64_t arrivals) {
    stats_.framesReceived += arrivals;
    stats_.recvWidth = frame->width;
    stats_.recvHeight = frame->height;
    remote_.takeFrame(frame);
}

ZVVLinkStats ZVVideoLink::stats() const {
    ZVVLinkStats stats = stats_;
    if (isArtist()) stats.yieldLevel = levelInForce();
    stats.framesShown = delay() ? delay()->shown() : remoteBus()->published();
    stats.remoteState = remote_.state();
    stats.remoteCamera = stats.remoteState != ZVVState::off;
    return stats;
}

void ZVVideoLink::statTick() {
    applySender(false);
    sendState();
    checkShareLevel();
    if (++statTicks_ % kTicksPerSummary == 0) logSummary();
    connection_->requestStats(attachment_.guard(std::bind_front(&ZVVideoLink::takeStats, this)));
}

void ZVVideoLink::takeStats(const StatsReport& report) {
    const auto latency = digest_.takeStats(report, clock_.uptime(), stats_);
    if (latency && delay()) delay()->lvEstimate = *latency;
}

void ZVVideoLink::logSummary() const {
    QString ceiling = QString::number(kStartCeilingBitsPerSecond / 1000);
    QString peerLevel;
    if (isArtist()) {
        ceiling = formatText("%.0f, %s, смен потолка %lu, снижений %lu", decision_.max_kbps,
                             zvv_level_name(decision_.level), yield_.rate_changes, yield_.mds);
    } else {
        peerLevel = formatText(", ступень собеседника %s", zvv_level_name(stats_.yieldLevel));
    }
    write(formatText("сводка: шлю %.0f кбит/с %dx%d (потолок %s), оценка полосы %.0f кбит/с, rtt %.0f мс; "
                     "принимаю %.0f кбит/с %dx%d %.0f к/с%s",
                     stats_.sendKbps, stats_.sendWidth, stats_.sendHeight, qUtf8Printable(ceiling), stats_.bweKbps,
                     stats_.rttMs, stats_.recvKbps, stats_.recvWidth, stats_.recvHeight, stats_.fps,
                     qUtf8Printable(peerLevel)));
}

} // namespace zv
