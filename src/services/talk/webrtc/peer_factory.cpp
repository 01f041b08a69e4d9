#include "services/talk/webrtc/native.h"
#include "services/talk/webrtc/peer_connection.h"
#include "services/talk/webrtc/video_codecs.h"

#include <api/audio_codecs/audio_decoder_factory_template.h>
#include <api/audio_codecs/audio_encoder_factory_template.h>
#include <api/audio_codecs/opus/audio_decoder_opus.h>
#include <api/audio_codecs/opus/audio_encoder_opus.h>
#include <api/call/call_factory_interface.h>
#include <api/create_peerconnection_factory.h>
#include <api/rtc_event_log/rtc_event_log_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/transport/field_trial_based_config.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <media/engine/webrtc_media_engine.h>
#include <modules/audio_device/include/audio_device_default.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/logging.h>
#include <rtc_base/ssl_adapter.h>
#include <system_wrappers/include/field_trial.h>

#include <mutex>

namespace zv {
namespace {

/// Presents the talk's audio device to WebRTC as one mono microphone and one mono speaker.
class TalkAudioModule : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule>,
                        private ZVTAudioDevice::Delegate {
public:
    explicit TalkAudioModule(std::shared_ptr<ZVTAudioDevice> device) : device_(std::move(device)) {}
    ~TalkAudioModule() override { device_->terminateDevice(); }

    std::int32_t RegisterAudioCallback(webrtc::AudioTransport* transport) override {
        device_->terminateDevice();
        transport_ = transport;
        if (transport) device_->initializeWithDelegate(*this);
        return 0;
    }

    std::int32_t StartPlayout() override { return play(true); }
    std::int32_t StopPlayout() override { return play(false); }
    bool Playing() const override { return device_->isPlaying(); }
    std::int32_t StartRecording() override { return record(true); }
    std::int32_t StopRecording() override { return record(false); }
    bool Recording() const override { return device_->isRecording(); }

private:
    static constexpr std::size_t kSamples = ZVTAudioDevice::kBlockSamples;
    static constexpr std::size_t kChannels = 1;

    std::int32_t play(bool playing) {
        device_->setPlaying(playing);
        return 0;
    }

    std::int32_t record(bool recording) {
        device_->setRecording(recording);
        return 0;
    }

    void deliverRecorded(std::span<const std::int16_t, kSamples> block) override {
        std::uint32_t wantedMicLevel = 0;
        transport_->RecordedDataIsAvailable(block.data(), kSamples, sizeof(std::int16_t), kChannels,
                                            ZVTAudioDevice::kSampleRate, /*totalDelayMS=*/0, /*clockDrift=*/0,
                                            /*currentMicLevel=*/0, /*keyPressed=*/false, wantedMicLevel);
    }

    bool fetchPlayout(std::span<std::int16_t, kSamples> block) override {
        std::size_t delivered = 0;
        std::int64_t elapsedMs = 0;
        std::int64_t ntpMs = 0;
        return transport_->NeedMorePlayData(kSamples, sizeof(std::int16_t), kChannels, ZVTAudioDevice::kSampleRate,
                                            block.data(), delivered, &elapsedMs, &ntpMs) == 0;
    }

    const std::shared_ptr<ZVTAudioDevice> device_;
    webrtc::AudioTransport* transport_ = nullptr;
};

/// What this process asks of WebRTC beside its defaults, for every factory. The pacer and the send controller of
/// each connection run their tasks on the media thread, which receives the packets and their feedback in any case,
/// rather than each on a thread of its own that every packet sent, every frame and every report woke. The packets,
/// the pacer's rates and the feedback stay the same. WebRTC keeps the text and reads it until the process ends.
constexpr const char* kFieldTrials = "WebRTC-SendPacketsOnWorkerThread/Enabled/";

void prepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        // First, since WebRTC tells of its field trials, and of more, below that level.
        rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
        webrtc::field_trial::InitFieldTrialsFromString(kFieldTrials);
        rtc::InitializeSSL();
    });
}

void start(rtc::Thread& thread, const char* name) {
    thread.SetName(name, nullptr);
    thread.Start();
}

using AudioModule = rtc::scoped_refptr<webrtc::AudioProcessing>;

/// WebRTC's usual factory, whose media engine has `module`, or an audio processing module of WebRTC's own when
/// that is null.
rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> withProcessing(NativeFactory& native,
                                                                          const PeerFactory::Options& options,
                                                                          std::shared_ptr<ZVTAudioDevice> device,
                                                                          AudioModule module) {
    // This build's ready-made audio factories lack Opus.
    return webrtc::CreatePeerConnectionFactory(
        native.media.get(), native.media.get(), native.signaling.get(),
        rtc::make_ref_counted<TalkAudioModule>(std::move(device)),
        webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus>(),
        webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus>(),
        options.legacyVideoCodecs ? webrtc::CreateBuiltinVideoEncoderFactory() : ZVTVideoCodecs::encoderFactory(),
        options.legacyVideoCodecs ? webrtc::CreateBuiltinVideoDecoderFactory() : ZVTVideoCodecs::decoderFactory(),
        /*audio_mixer=*/nullptr, std::move(module));
}

/// The same factory, made of the same parts, but with no audio processing module at all: the voice engine then
/// hands each recorded block to the encoders and each mixed block to the device as they are.
rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface>
withoutProcessing(NativeFactory& native, const PeerFactory::Options& options, std::shared_ptr<ZVTAudioDevice> device) {
    webrtc::PeerConnectionFactoryDependencies parts;
    parts.network_thread = native.media.get();
    parts.worker_thread = native.media.get();
    parts.signaling_thread = native.signaling.get();
    parts.socket_factory = native.media->socketserver();
    parts.trials = std::make_unique<webrtc::FieldTrialBasedConfig>();
    parts.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory(parts.trials.get());
    parts.call_factory = webrtc::CreateCallFactory();
    parts.event_log_factory = std::make_unique<webrtc::RtcEventLogFactory>(parts.task_queue_factory.get());

    cricket::MediaEngineDependencies media;
    media.task_queue_factory = parts.task_queue_factory.get();
    media.adm = rtc::make_ref_counted<TalkAudioModule>(std::move(device));
    media.audio_encoder_factory = webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus>();
    media.audio_decoder_factory = webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus>();
    media.video_encoder_factory =
        options.legacyVideoCodecs ? webrtc::CreateBuiltinVideoEncoderFactory() : ZVTVideoCodecs::encoderFactory();
    media.video_decoder_factory =
        options.legacyVideoCodecs ? webrtc::CreateBuiltinVideoDecoderFactory() : ZVTVideoCodecs::decoderFactory();
    media.trials = parts.trials.get();
    parts.media_engine = cricket::CreateMediaEngine(std::move(media));
    return webrtc::CreateModularPeerConnectionFactory(std::move(parts));
}

std::shared_ptr<NativeFactory> makeNative(const PeerFactory::Options& options, std::shared_ptr<ZVTAudioDevice> device,
                                          AudioModule module) {
    prepareProcess();
    auto native = std::make_shared<NativeFactory>();
    start(*native->media, "zolvane.media");
    start(*native->signaling, "zolvane.talk");

    native->factory = options.processing || module
                          ? withProcessing(*native, options, std::move(device), std::move(module))
                          : withoutProcessing(*native, options, std::move(device));

    webrtc::PeerConnectionFactoryInterface::Options networks;
    networks.network_ignore_mask = rtc::ADAPTER_TYPE_VPN | (options.allowLoopback ? 0 : rtc::ADAPTER_TYPE_LOOPBACK);
    native->factory->SetOptions(networks);
    return native;
}

} // namespace

PeerFactory::PeerFactory(const Options& options, std::shared_ptr<ZVTAudioDevice> device)
    : native_(makeNative(options, std::move(device), nullptr)) {}

PeerFactory::PeerFactory(const Options& options, std::shared_ptr<ZVTAudioDevice> device,
                         webrtc::AudioProcessing& module)
    : native_(makeNative(options, std::move(device), AudioModule(&module))) {}

} // namespace zv
