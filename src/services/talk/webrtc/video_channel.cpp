#include "services/talk/webrtc/video_channel.h"

#include "services/talk/webrtc/native.h"
#include "services/talk/webrtc/picture_source.h"
#include "services/video/core/h264_level.h"
#include "services/video/frames/frame_pool.h"
#include "services/video/frames/i420_view.h"

#include <absl/strings/match.h>

#include <mutex>

namespace zv {
namespace {

constexpr const char* kVideoId = "zvv";
constexpr const char* kCameraTrackId = "zvv0";
constexpr const char* kScreenTrackId = "zvv0s";
constexpr int kDataChannelId = 77;
constexpr int kStartBitsPerSecond = 1'200'000;

/// Passes pictures on to whichever source is being sent.
class SourceSwitch final : public VideoOutput {
public:
    rtc::scoped_refptr<PictureSource> current() const {
        const std::lock_guard lock(mutex_);
        return source_;
    }

    void select(rtc::scoped_refptr<PictureSource> source) {
        const std::lock_guard lock(mutex_);
        source_.swap(source);
    }

    void takePicture(const PixelView& pixels, int rotation, double timeStamp) override {
        if (const auto source = current()) source->feed(pixels, rotation, timeStamp);
    }

    void takeKeptPicture(const std::shared_ptr<const PixelBuffer>& picture, int rotation, double timeStamp) override {
        if (const auto source = current()) source->feedKept(picture, rotation, timeStamp);
    }

private:
    mutable std::mutex mutex_;
    rtc::scoped_refptr<PictureSource> source_;
};

/// Keeps only the newest decoded frame, so that a busy main thread cannot pile them up.
class FrameInbox final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    struct Content {
        ZVVFramePtr newest;
        std::uint64_t arrivals = 0;
    };

    /// Called on the decoder's thread, when there is something to take again.
    std::function<void()> filled;

    void OnFrame(const webrtc::VideoFrame& decoded) override {
        const auto pixels = decoded.video_frame_buffer()->ToI420();
        const double now = zvv_now();
        auto frame = pixels ? pool_.frameFromBuffer(i420View(*pixels), now, now, decoded.rotation()) : nullptr;
        if (!frame) return;
        const std::lock_guard lock(mutex_);
        content_.newest = std::move(frame);
        if (++content_.arrivals == 1) filled();
    }

    Content take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(content_, {});
    }

private:
    ZVVPool pool_;
    std::mutex mutex_;
    Content content_;
};

class MessageObserver final : public webrtc::DataChannelObserver {
public:
    webrtc::DataChannelInterface* channel = nullptr;
    VideoChannel::Events events;

    void OnStateChange() override {
        const auto state = channel->state();
        if (state == webrtc::DataChannelInterface::kOpen) events.channelStateChanged(true);
        if (state == webrtc::DataChannelInterface::kClosed) events.channelStateChanged(false);
    }

    void OnMessage(const webrtc::DataBuffer& message) override {
        events.messageReceived(QByteArray(message.data.data<char>(), static_cast<qsizetype>(message.size())));
    }
};

void apply(const VideoChannel::Encoding& encoding, webrtc::RtpEncodingParameters& parameters) {
    parameters.active = encoding.active;
    parameters.max_bitrate_bps = encoding.maxBitsPerSecond;
    parameters.max_framerate = encoding.maxFps;
    parameters.scale_resolution_down_by = encoding.scaleDown;
}

} // namespace

struct VideoChannel::Parts {
    using Track = rtc::scoped_refptr<webrtc::VideoTrackInterface>;

    webrtc::PeerConnectionFactoryInterface& factory;
    webrtc::PeerConnectionInterface& connection;
    std::shared_ptr<SourceSwitch> sources = std::make_shared<SourceSwitch>();
    FrameInbox inbox;
    MessageObserver messages;
    rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver;
    Track received;
    rtc::scoped_refptr<webrtc::DataChannelInterface> channel;

    Track makeTrack(const Source& format) {
        const auto source = rtc::make_ref_counted<PictureSource>(format.screen);
        source->adaptOutput(format.width(), format.height, format.fps);
        sources->select(source);
        return factory.CreateVideoTrack(format.screen ? kScreenTrackId : kCameraTrackId, source.get());
    }

    void addTransceiver(const Track& track, const Encoding& encoding) {
        webrtc::RtpTransceiverInit both;
        both.direction = webrtc::RtpTransceiverDirection::kSendRecv;
        both.stream_ids = {kVideoId};
        apply(encoding, both.send_encodings.emplace_back());
        if (auto added = connection.AddTransceiver(track, both); added.ok()) transceiver = added.MoveValue();
    }

    /// Only a transceiver that was made this way is matched with the video of an offer.
    void addTrack(const Track& track) {
        const auto sender = connection.AddTrack(track, {kVideoId});
        if (!sender.ok()) return;
        for (const auto& candidate : connection.GetTransceivers()) {
            if (candidate->sender()->id() == sender.value()->id()) transceiver = candidate;
        }
    }

    void receive() {
        const auto track = transceiver ? transceiver->receiver()->track() : nullptr;
        if (!track || track->kind() != webrtc::MediaStreamTrackInterface::kVideoKind) return;
        received = static_cast<webrtc::VideoTrackInterface*>(track.get());
        received->AddOrUpdateSink(&inbox, {});
    }

    void openChannel() {
        webrtc::DataChannelInit options;
        options.negotiated = true;
        options.id = kDataChannelId;
        options.ordered = true;
        auto made = connection.CreateDataChannelOrError(kVideoId, &options);
        if (!made.ok()) return;
        channel = made.MoveValue();
        messages.channel = channel.get();
        channel->RegisterObserver(&messages);
    }
};

VideoChannel::VideoChannel(std::shared_ptr<PeerConnection> connection, bool offers, const Encoding& encoding,
                           Events events)
    : connection_(std::move(connection)),
      parts_(new Parts{*connection_->native_->owner->factory, *connection_->native_->connection}) {
    parts_->messages.events = {relay_(events.channelStateChanged), relay_(events.messageReceived)};
    parts_->inbox.filled = relay_(std::function<void()>([this, received = events.frameReceived] {
        const FrameInbox::Content content = parts_->inbox.take();
        received(content.newest, content.arrivals);
    }));

    const Parts::Track camera = parts_->makeTrack({});
    if (offers) {
        parts_->addTransceiver(camera, encoding);
    } else {
        parts_->addTrack(camera);
    }
    parts_->receive();
    parts_->openChannel();

    webrtc::BitrateSettings estimate;
    estimate.start_bitrate_bps = kStartBitsPerSecond;
    parts_->connection.SetBitrate(estimate);
}

VideoChannel::~VideoChannel() {
    parts_->sources->select(nullptr);
    if (parts_->received) parts_->received->RemoveSink(&parts_->inbox);
    if (parts_->channel) {
        parts_->channel->UnregisterObserver();
        parts_->channel->Close();
    }
}

bool VideoChannel::hasTransceiver() const {
    return parts_->transceiver != nullptr;
}

bool VideoChannel::hasReceivedTrack() const {
    return parts_->received != nullptr;
}

VideoChannel::H264Preference VideoChannel::preferH264() {
    const auto capabilities = parts_->factory.GetRtpReceiverCapabilities(cricket::MEDIA_TYPE_VIDEO).codecs;
    std::vector<webrtc::RtpCodecCapability> preferred;
    const auto addAllNamed = [&](const char* name) {
        std::ranges::copy_if(capabilities, std::back_inserter(preferred),
                             [name](const auto& codec) { return absl::EqualsIgnoreCase(codec.name, name); });
    };

    addAllNamed("H264");
    H264Preference result{.variants = preferred.size()};
    if (preferred.empty() || !hasTransceiver()) return result;
    addAllNamed("rtx");
    const webrtc::RTCError error = parts_->transceiver->SetCodecPreferences(preferred);
    if (!error.ok()) result.failure = fromUtf8(error.message());
    return result;
}

std::shared_ptr<VideoOutput> VideoChannel::output() const {
    return parts_->sources;
}

void VideoChannel::setSource(const Source& source) {
    if (const auto current = parts_->sources->current(); current->is_screencast() == source.screen) {
        current->adaptOutput(source.width(), source.height, source.fps);
    } else if (hasTransceiver()) {
        parts_->transceiver->sender()->SetTrack(parts_->makeTrack(source).get());
    }
}

bool VideoChannel::setEncoding(const Encoding& encoding) {
    if (!hasTransceiver()) return false;
    const auto sender = parts_->transceiver->sender();
    webrtc::RtpParameters parameters = sender->GetParameters();
    if (parameters.encodings.empty()) return false;
    for (auto& layer : parameters.encodings) apply(encoding, layer);
    parameters.degradation_preference = encoding.keepResolution ? webrtc::DegradationPreference::MAINTAIN_RESOLUTION
                                                                : webrtc::DegradationPreference::BALANCED;
    return sender->SetParameters(parameters).ok();
}

int VideoChannel::sendH264Level() const {
    if (!hasTransceiver()) return -1;
    const auto codecs = parts_->transceiver->sender()->GetParameters().codecs;
    if (codecs.empty() || !absl::EqualsIgnoreCase(codecs.front().name, "H264")) return -1;
    const auto id = codecs.front().parameters.find("profile-level-id");
    return id == codecs.front().parameters.end() ? -1 : zvv_h264_level(id->second);
}

void VideoChannel::sendMessage(const QByteArray& text) {
    if (!parts_->channel || parts_->channel->state() != webrtc::DataChannelInterface::kOpen) return;
    parts_->channel->Send(webrtc::DataBuffer(text.toStdString()));
}

} // namespace zv
