#include "services/talk/webrtc/video_codecs.h"

#include "support/basics/vector_halves.h"
#include "support/h264/h264_coding.h"

#include <api/video/i420_buffer.h>
#include <api/video/video_frame.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <api/video_codecs/sdp_video_format.h>
#include <api/video_codecs/video_encoder.h>
#include <api/video_codecs/video_encoder_factory.h>
#include <gtest/gtest.h>
#include <modules/video_coding/include/video_error_codes.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

/// Notes each call it gets, with what it was given, and answers with values of its own.
class Recording final : public webrtc::VideoEncoder {
public:
    explicit Recording(std::vector<std::string>& calls) : calls_(calls) {}
    void SetFecControllerOverride(webrtc::FecControllerOverride* controller) override {
        calls_.push_back("fec " + std::to_string(controller != nullptr));
    }
    int InitEncode(const webrtc::VideoCodec* codec, const Settings& settings) override {
        calls_.push_back("init " + std::to_string(codec->width) + " " + std::to_string(settings.number_of_cores) + " " +
                         std::to_string(settings.max_payload_size) + " " +
                         std::to_string(settings.capabilities.loss_notification));
        return 7;
    }
    std::int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override {
        calls_.push_back("callback " + std::to_string(callback != nullptr));
        return 8;
    }
    std::int32_t Release() override {
        calls_.emplace_back("release");
        return 9;
    }
    std::int32_t Encode(const webrtc::VideoFrame& frame,
                        const std::vector<webrtc::VideoFrameType>* frameTypes) override {
        calls_.push_back("encode " + std::to_string(frame.timestamp()) + " " +
                         std::to_string(frameTypes ? frameTypes->size() : 0));
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    void SetRates(const RateControlParameters& parameters) override {
        calls_.push_back("rates " + std::to_string(parameters.bitrate.get_sum_bps()) + " " +
                         std::to_string(static_cast<int>(parameters.framerate_fps)));
    }
    void OnPacketLossRateUpdate(float lossRate) override {
        calls_.push_back("loss " + std::to_string(static_cast<int>(lossRate * 100)));
    }
    void OnRttUpdate(std::int64_t roundTripMilliseconds) override {
        calls_.push_back("rtt " + std::to_string(roundTripMilliseconds));
    }
    void OnLossNotification(const LossNotification& notification) override {
        calls_.push_back("lost " + std::to_string(notification.timestamp_of_last_decodable) + " " +
                         std::to_string(notification.timestamp_of_last_received));
    }
    [[nodiscard]] EncoderInfo GetEncoderInfo() const override { return info(); }

    static EncoderInfo info() {
        EncoderInfo info;
        info.implementation_name = "Recording";
        info.is_hardware_accelerated = true;
        info.scaling_settings = ScalingSettings(24, 37);
        info.requested_resolution_alignment = 4;
        info.supports_simulcast = true;
        return info;
    }

private:
    std::vector<std::string>& calls_;
};

class NoFec final : public webrtc::FecControllerOverride {
public:
    void SetFecAllowed(bool) override {}
};

TEST(VideoCodecs, TheWrappedEncoderGetsEveryCallAsGivenAndAnswersForItself) {
    std::vector<std::string> calls;
    const std::unique_ptr<webrtc::VideoEncoder> encoder =
        ZVTVideoCodecs::clearingVectorHalves(std::make_unique<Recording>(calls));
    NoFec fec;
    Kept kept;
    webrtc::VideoCodec codec;
    codec.width = 1280;
    webrtc::VideoBitrateAllocation allocation;
    allocation.SetBitrate(0, 0, 2'500'000);
    const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
    const webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                         .set_video_frame_buffer(webrtc::I420Buffer::Create(16, 16))
                                         .set_timestamp_rtp(90'000)
                                         .build();

    encoder->SetFecControllerOverride(&fec);
    EXPECT_EQ(
        encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(true), 2, 1200)),
        7);
    // The older form that WebRTC still declares reaches the encoder in the newer one.
    EXPECT_EQ(encoder->InitEncode(&codec, 3, 900), 7);
    EXPECT_EQ(encoder->RegisterEncodeCompleteCallback(&kept), 8);
    encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 30));
    EXPECT_EQ(encoder->Encode(frame, &key), WEBRTC_VIDEO_CODEC_ERROR);
    encoder->OnPacketLossRateUpdate(0.25F);
    encoder->OnRttUpdate(123);
    encoder->OnLossNotification({.timestamp_of_last_decodable = 3000, .timestamp_of_last_received = 6000});
    EXPECT_EQ(encoder->GetEncoderInfo(), Recording::info());
    EXPECT_EQ(encoder->Release(), 9);

    EXPECT_EQ(calls, (std::vector<std::string>{"fec 1", "init 1280 2 1200 1", "init 1280 3 900 0", "callback 1",
                                               "rates 2500000 30", "encode 90000 1", "loss 25", "rtt 123",
                                               "lost 3000 6000", "release"}));
}

TEST(VideoCodecs, AFormatWithoutAnEncoderGivesNone) {
    EXPECT_EQ(ZVTVideoCodecs::encoderFactory()->CreateVideoEncoder(webrtc::SdpVideoFormat("XYZ")), nullptr);
}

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
    const webrtc::VideoCodec codec = test::h264Settings(kWidth, kHeight, 30, kKbits);
    Kept kept;
    if (!encoder || !test::startEncoder(*encoder, codec, kept)) return {};
    webrtc::VideoBitrateAllocation allocation;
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
