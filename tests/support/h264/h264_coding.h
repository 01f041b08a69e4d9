#pragma once

#include <api/video/encoded_image.h>
#include <api/video_codecs/sdp_video_format.h>
#include <api/video_codecs/video_codec.h>
#include <api/video_codecs/video_encoder.h>

#include <optional>
#include <vector>

namespace zv::test {

/// The constrained baseline format in packetization mode 1 among those given, the one that a session agrees on.
[[nodiscard]] std::optional<webrtc::SdpVideoFormat>
constrainedBaseline(const std::vector<webrtc::SdpVideoFormat>& formats);

/// What a real-time sender gives an H.264 encoder for one stream of this size, rate and bit rate.
[[nodiscard]] webrtc::VideoCodec h264Settings(int width, int height, int fps, unsigned kbitsPerSecond);

/// What an encoder gives for each frame, kept as it came, to be decoded or counted once `Encode` has returned.
class KeptImages final : public webrtc::EncodedImageCallback {
public:
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo*) override {
        images.push_back(image);
        return Result(Result::OK);
    }
    std::vector<webrtc::EncodedImage> images;
};

/// Starts an encoder on those settings, one core, at their start bit rate and frame rate; false if it refuses them.
[[nodiscard]] bool startEncoder(webrtc::VideoEncoder& encoder, const webrtc::VideoCodec& codec,
                                webrtc::EncodedImageCallback& coded);

} // namespace zv::test
