#pragma once

#include <memory>
#include <vector>

namespace webrtc {
struct SdpVideoFormat;
class VideoDecoderFactory;
class VideoEncoder;
class VideoEncoderFactory;
} // namespace webrtc

namespace zv {

/// WebRTC's built-in video codecs, with H.264 announced at level 4.0 or above, so that a peer may share its
/// screen at 1080 lines. Each encoder clears the upper halves of its thread's vector registers before it codes a
/// picture. `PeerFactory` makes the factories once; WebRTC makes and calls the codecs on its own threads.
struct ZVTVideoCodecs {
    [[nodiscard]] static std::unique_ptr<webrtc::VideoEncoderFactory> encoderFactory();
    [[nodiscard]] static std::unique_ptr<webrtc::VideoDecoderFactory> decoderFactory();
    [[nodiscard]] static std::vector<webrtc::SdpVideoFormat> raised(std::vector<webrtc::SdpVideoFormat> formats);
    /// `encoder`, starting each call to encode with no upper vector halves left set on its thread, on which the
    /// older 128-bit instructions of the codecs' own loops would wait; null for null.
    [[nodiscard]] static std::unique_ptr<webrtc::VideoEncoder>
    clearingVectorHalves(std::unique_ptr<webrtc::VideoEncoder> encoder);
};

} // namespace zv
