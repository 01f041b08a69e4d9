#include "services/talk/webrtc/native.h"
#include "services/talk/webrtc/peer_connection.h"
#include "services/talk/webrtc/video_codecs.h"

#include <api/audio_codecs/audio_decoder_factory_template.h>
#include <api/audio_codecs/audio_encoder_factory_template.h>
#include <api/audio_codecs/opus/audio_decoder_opus.h>
#include <api/audio_codecs/opus/audio_encoder_opus.h>
#include <api/create_peerconnection_factory.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <modules/audio_device/include/audio_device_default.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/logging.h>
#include <rtc_base/ssl_adapter.h>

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

void prepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        rtc::InitializeSSL();
        rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
    });
}

void start(rtc::Thread& thread, const char* name) {
    thread.SetName(name, nullptr);
    thread.Start();
}

} // namespace

PeerFactory::PeerFactory(const Options& options, std::shared_ptr<ZVTAudioDevice> device) {
    prepareProcess();
    native_ = std::make_shared<NativeFactory>();
    start(*native_->network, "zolvane.network");
    start(*native_->worker, "zolvane.media");
    start(*native_->signaling, "zolvane.talk");

    // This build's ready-made audio factories lack Opus.
    native_->factory = webrtc::CreatePeerConnectionFactory(
        native_->network.get(), native_->worker.get(), native_->signaling.get(),
        rtc::make_ref_counted<TalkAudioModule>(std::move(device)),
        webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus>(),
        webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus>(),
        options.legacyVideoCodecs ? webrtc::CreateBuiltinVideoEncoderFactory() : ZVTVideoCodecs::encoderFactory(),
        options.legacyVideoCodecs ? webrtc::CreateBuiltinVideoDecoderFactory() : ZVTVideoCodecs::decoderFactory(),
        /*audio_mixer=*/nullptr, /*audio_processing=*/nullptr);

    webrtc::PeerConnectionFactoryInterface::Options networks;
    networks.network_ignore_mask = rtc::ADAPTER_TYPE_VPN | (options.allowLoopback ? 0 : rtc::ADAPTER_TYPE_LOOPBACK);
    native_->factory->SetOptions(networks);
}

} // namespace zv
