#pragma once

#include <memory>
#include <vector>

namespace webrtc {
struct SdpVideoFormat;
class VideoDecoderFactory;
class VideoEncoderFactory;
} // namespace webrtc

namespace zv {

/// WebRTC's built-in video codecs, with H.264 announced at level 4.0 or above, so that a peer may share its
/// screen at 1080 lines.
struct ZVTVideoCodecs {
    [[nodiscard]] static std::unique_ptr<webrtc::VideoEncoderFactory> encoderFactory();
    [[nodiscard]] static std::unique_ptr<webrtc::VideoDecoderFactory> decoderFactory();
    [[nodiscard]] static std::vector<webrtc::SdpVideoFormat> raised(std::vector<webrtc::SdpVideoFormat> formats);
};

} // namespace zv
