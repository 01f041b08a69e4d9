#include "support/h264/h264_coding.h"

#include <algorithm>
#include <cstdint>

namespace zv::test {

std::optional<webrtc::SdpVideoFormat> constrainedBaseline(const std::vector<webrtc::SdpVideoFormat>& formats) {
    for (const webrtc::SdpVideoFormat& format : formats) {
        const auto id = format.parameters.find("profile-level-id");
        const auto mode = format.parameters.find("packetization-mode");
        if (format.name == "H264" && id != format.parameters.end() && id->second.starts_with("42e0") &&
            mode != format.parameters.end() && mode->second == "1") {
            return format;
        }
    }
    return std::nullopt;
}

webrtc::VideoCodec h264Settings(int width, int height, int fps, unsigned kbitsPerSecond) {
    webrtc::VideoCodec codec;
    codec.codecType = webrtc::kVideoCodecH264;
    codec.width = static_cast<std::uint16_t>(width);
    codec.height = static_cast<std::uint16_t>(height);
    codec.maxFramerate = static_cast<std::uint32_t>(fps);
    codec.startBitrate = kbitsPerSecond;
    codec.maxBitrate = kbitsPerSecond;
    codec.minBitrate = std::min(kbitsPerSecond, 30U);
    codec.qpMax = 51;
    codec.active = true;
    codec.mode = webrtc::VideoCodecMode::kRealtimeVideo;
    codec.numberOfSimulcastStreams = 1;
    codec.simulcastStream[0] = {.width = codec.width,
                                .height = codec.height,
                                .maxFramerate = static_cast<float>(fps),
                                .numberOfTemporalLayers = 1,
                                .maxBitrate = kbitsPerSecond,
                                .targetBitrate = kbitsPerSecond,
                                .minBitrate = codec.minBitrate,
                                .qpMax = codec.qpMax,
                                .active = true};
    *codec.H264() = webrtc::VideoEncoder::GetDefaultH264Settings();
    return codec;
}

bool startEncoder(webrtc::VideoEncoder& encoder, const webrtc::VideoCodec& codec, webrtc::EncodedImageCallback& coded) {
    if (encoder.InitEncode(&codec,
                           webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false), 1, 1200)) != 0) {
        return false;
    }
    encoder.RegisterEncodeCompleteCallback(&coded);
    webrtc::VideoBitrateAllocation allocation;
    allocation.SetBitrate(0, 0, codec.startBitrate * 1000);
    encoder.SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, codec.maxFramerate));
    return true;
}

} // namespace zv::test
