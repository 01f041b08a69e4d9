#include "services/talk/webrtc/video_codecs.h"

#include "support/basics/vector_halves.h"

#include <api/video/i420_buffer.h>
#include <api/video/video_frame.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <api/video_codecs/sdp_video_format.h>
#include <api/video_codecs/video_encoder.h>
#include <api/video_codecs/video_encoder_factory.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zv {
namespace {

#if defined(__x86_64__)
/// Notes, on each call to encode, whether the upper half was left set.
class Watching final : public webrtc::VideoEncoder {
public:
    explicit Watching(std::vector<bool>& seen) : seen_(seen) {}
    std::int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback*) override { return 0; }
    std::int32_t Release() override { return 0; }
    std::int32_t Encode(const webrtc::VideoFrame&, const std::vector<webrtc::VideoFrameType>*) override {
        seen_.push_back(test::upperHalfSet());
        return 0;
    }
    void SetRates(const RateControlParameters&) override {}

private:
    std::vector<bool>& seen_;
};

TEST(VideoCodecs, EachPictureIsCodedWithNoUpperVectorHalfLeftSet) {
    if (!test::haveWideVectors()) GTEST_SKIP() << "this processor has no wide vector registers";
    std::vector<bool> seen;
    const auto encoder = ZVTVideoCodecs::clearingVectorHalves(std::make_unique<Watching>(seen));
    const webrtc::VideoFrame frame =
        webrtc::VideoFrame::Builder().set_video_frame_buffer(webrtc::I420Buffer::Create(16, 16)).build();
    for (int picture = 0; picture < 3; ++picture) {
        test::setAnUpperHalf();
        ASSERT_TRUE(test::upperHalfSet());
        encoder->Encode(frame, nullptr);
    }
    EXPECT_EQ(seen, std::vector<bool>(3, false));
}
#endif

/// What an encoder gives for each picture.
class Kept final : public webrtc::EncodedImageCallback {
public:
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo*) override {
        pictures.emplace_back(image.data(), image.data() + image.size());
        return Result(Result::OK);
    }
    std::vector<std::vector<std::uint8_t>> pictures;
};

std::optional<webrtc::SdpVideoFormat> h264(const std::vector<webrtc::SdpVideoFormat>& formats) {
    for (const webrtc::SdpVideoFormat& format : formats) {
        if (format.name == "H264") return format;
    }
    return std::nullopt;
}

/// 30 moving pictures of 320x240 at 300 kbit/s, coded by an encoder of `factory` for `format`.
std::vector<std::vector<std::uint8_t>> coded(webrtc::VideoEncoderFactory& factory,
                                             const webrtc::SdpVideoFormat& format) {
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    constexpr unsigned kKbits = 300;
    const std::unique_ptr<webrtc::VideoEncoder> encoder = factory.CreateVideoEncoder(format);
    webrtc::VideoCodec codec;
    codec.codecType = webrtc::kVideoCodecH264;
    codec.width = kWidth;
    codec.height = kHeight;
    codec.maxFramerate = 30;
    codec.startBitrate = kKbits;
    codec.maxBitrate = kKbits;
    codec.minBitrate = 30;
    codec.qpMax = 51;
    codec.active = true;
    codec.numberOfSimulcastStreams = 1;
    codec.simulcastStream[0] = {.width = kWidth,
                                .height = kHeight,
                                .maxFramerate = 30,
                                .numberOfTemporalLayers = 1,
                                .maxBitrate = kKbits,
                                .targetBitrate = kKbits,
                                .minBitrate = 30,
                                .qpMax = 51,
                                .active = true};
    *codec.H264() = webrtc::VideoEncoder::GetDefaultH264Settings();
    Kept kept;
    if (!encoder || encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(
                                                    webrtc::VideoEncoder::Capabilities(false), 1, 1200)) != 0) {
        return {};
    }
    encoder->RegisterEncodeCompleteCallback(&kept);
    webrtc::VideoBitrateAllocation allocation;
    allocation.SetBitrate(0, 0, kKbits * 1000);
    encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 30));
    // A later rate, as the link's estimate moves, must reach the encoder too.
    allocation.SetBitrate(0, 0, kKbits * 1000 / 3);
    for (int number = 0; number < 30; ++number) {
        const rtc::scoped_refptr<webrtc::I420Buffer> picture = webrtc::I420Buffer::Create(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                picture->MutableDataY()[y * picture->StrideY() + x] = static_cast<std::uint8_t>(x + y + 4 * number);
            }
        }
        for (int at = 0; at < picture->ChromaHeight() * picture->StrideU(); ++at) {
            picture->MutableDataU()[at] = 128;
            picture->MutableDataV()[at] = 128;
        }
        const webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                             .set_video_frame_buffer(picture)
                                             .set_timestamp_rtp(static_cast<std::uint32_t>(number * 3000))
                                             .set_timestamp_us(std::int64_t{number} * 33333)
                                             .build();
        encoder->Encode(frame, nullptr);
        if (number == 10) encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 30));
    }
    encoder->Release();
    return kept.pictures;
}

TEST(VideoCodecs, CodesTheSameBitsAsWebRtcsOwnEncoder) {
    const auto builtInFactory = webrtc::CreateBuiltinVideoEncoderFactory();
    const auto format = h264(builtInFactory->GetSupportedFormats());
    ASSERT_TRUE(format);
    const auto ours = coded(*ZVTVideoCodecs::encoderFactory(), *format);
    const auto builtIn = coded(*builtInFactory, *format);
    ASSERT_EQ(builtIn.size(), 30U);
    ASSERT_EQ(ours.size(), builtIn.size());
    for (std::size_t picture = 0; picture < ours.size(); ++picture) {
        EXPECT_TRUE(ours[picture] == builtIn[picture]) << "picture " << picture << " was coded otherwise";
    }
}

} // namespace
} // namespace zv
