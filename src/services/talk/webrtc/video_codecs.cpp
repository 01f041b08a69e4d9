#include "services/talk/webrtc/video_codecs.h"

#include "services/video/core/h264_level.h"

#include <absl/strings/match.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <api/video_codecs/video_decoder.h>
#include <api/video_codecs/video_encoder.h>

namespace zv {
namespace {

class ZVTEncoderFactory final : public webrtc::VideoEncoderFactory {
public:
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
        return ZVTVideoCodecs::raised(builtIn_->GetSupportedFormats());
    }
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override {
        return builtIn_->CreateVideoEncoder(format);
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
