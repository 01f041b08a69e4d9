#include "services/talk/webrtc/video_codecs.h"

#include "os/vector_halves.h"
#include "services/video/core/h264_level.h"

#include <absl/strings/match.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <api/video_codecs/video_decoder.h>
#include <api/video_codecs/video_encoder.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zv {
namespace {

/// An encoder that starts each of its calls to encode with the upper vector halves cleared, and is otherwise the
/// one it wraps. Called where the one it wraps is: on WebRTC's encoder queue.
class ClearingEncoder final : public webrtc::VideoEncoder {
public:
    explicit ClearingEncoder(std::unique_ptr<webrtc::VideoEncoder> encoder) : encoder_(std::move(encoder)) {}

    void SetFecControllerOverride(webrtc::FecControllerOverride* controller) override {
        encoder_->SetFecControllerOverride(controller);
    }
    int InitEncode(const webrtc::VideoCodec* codec, const Settings& settings) override {
        return encoder_->InitEncode(codec, settings);
    }
    std::int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override {
        return encoder_->RegisterEncodeCompleteCallback(callback);
    }
    std::int32_t Release() override { return encoder_->Release(); }
    std::int32_t Encode(const webrtc::VideoFrame& frame,
                        const std::vector<webrtc::VideoFrameType>* frameTypes) override {
        // OpenH264's hand-written loops are of the older kind: with the halves left set by whatever ran before on
        // this thread, the same coding of a 720p picture took a third longer.
        os::clearUpperVectorHalves();
        return encoder_->Encode(frame, frameTypes);
    }
    void SetRates(const RateControlParameters& parameters) override { encoder_->SetRates(parameters); }
    void OnPacketLossRateUpdate(float lossRate) override { encoder_->OnPacketLossRateUpdate(lossRate); }
    void OnRttUpdate(std::int64_t roundTripMilliseconds) override { encoder_->OnRttUpdate(roundTripMilliseconds); }
    void OnLossNotification(const LossNotification& notification) override {
        encoder_->OnLossNotification(notification);
    }
    [[nodiscard]] EncoderInfo GetEncoderInfo() const override { return encoder_->GetEncoderInfo(); }

private:
    const std::unique_ptr<webrtc::VideoEncoder> encoder_;
};

class ZVTEncoderFactory final : public webrtc::VideoEncoderFactory {
public:
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
        return ZVTVideoCodecs::raised(builtIn_->GetSupportedFormats());
    }
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override {
        return ZVTVideoCodecs::clearingVectorHalves(builtIn_->CreateVideoEncoder(format));
    }

private:
    std::unique_ptr<webrtc::VideoEncoderFactory> builtIn_ = webrtc::CreateBuiltinVideoEncoderFactory();
};

class ZVTDecoderFactory final : public webrtc::VideoDecoderFactory {
public:
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
        return ZVTVideoCodecs::raised(builtIn_->GetSupportedFormats());
    }
    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat& format) override {
        return builtIn_->CreateVideoDecoder(format);
    }

private:
    std::unique_ptr<webrtc::VideoDecoderFactory> builtIn_ = webrtc::CreateBuiltinVideoDecoderFactory();
};

} // namespace

std::unique_ptr<webrtc::VideoEncoderFactory> ZVTVideoCodecs::encoderFactory() {
    return std::make_unique<ZVTEncoderFactory>();
}

std::unique_ptr<webrtc::VideoEncoder>
ZVTVideoCodecs::clearingVectorHalves(std::unique_ptr<webrtc::VideoEncoder> encoder) {
    if (!encoder) return nullptr;
    return std::make_unique<ClearingEncoder>(std::move(encoder));
}

std::unique_ptr<webrtc::VideoDecoderFactory> ZVTVideoCodecs::decoderFactory() {
    return std::make_unique<ZVTDecoderFactory>();
}

std::vector<webrtc::SdpVideoFormat> ZVTVideoCodecs::raised(std::vector<webrtc::SdpVideoFormat> formats) {
    for (webrtc::SdpVideoFormat& format : formats) {
        const auto id = format.parameters.find("profile-level-id");
        if (!absl::EqualsIgnoreCase(format.name, "H264") || id == format.parameters.end()) continue;
        id->second = zvv_h264_raise(id->second, kH264FullHdLevel).value_or(id->second);
    }
    return formats;
}

} // namespace zv
