#include <gmock/gmock.h>
#include <wels/codec_api.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" int __real_WelsCreateSVCEncoder(ISVCEncoder** encoder);

namespace zv {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFps = 30;
constexpr int kBitsPerSecond = 1'300'000;

struct EncoderEnd {
    void operator()(ISVCEncoder* encoder) const {
        encoder->Uninitialize();
        WelsDestroySVCEncoder(encoder);
    }
};
using Encoder = std::unique_ptr<ISVCEncoder, EncoderEnd>;

/// An encoder set up as WebRTC sets up the camera's: one layer, one slice, rate control by bit rate.
Encoder started(int (*create)(ISVCEncoder**)) {
    ISVCEncoder* made = nullptr;
    EXPECT_EQ(create(&made), 0);
    Encoder encoder(made);
    SEncParamExt settings{};
    encoder->GetDefaultParams(&settings);
    settings.iUsageType = CAMERA_VIDEO_REAL_TIME;
    settings.iPicWidth = kWidth;
    settings.iPicHeight = kHeight;
    settings.iTargetBitrate = kBitsPerSecond;
    settings.iMaxBitrate = UNSPECIFIED_BIT_RATE;
    settings.iRCMode = RC_BITRATE_MODE;
    settings.fMaxFrameRate = kFps;
    settings.bEnableFrameSkip = true;
    settings.iMultipleThreadIdc = 1;
    SSpatialLayerConfig& layer = settings.sSpatialLayers[0];
    layer.iVideoWidth = kWidth;
    layer.iVideoHeight = kHeight;
    layer.fFrameRate = kFps;
    layer.iSpatialBitrate = kBitsPerSecond;
    layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
    layer.sSliceArgument.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
    layer.sSliceArgument.uiSliceNum = 1;
    EXPECT_EQ(encoder->InitializeExt(&settings), 0);
    int format = videoFormatI420;
    encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    return encoder;
}

SEncParamExt settingsOf(ISVCEncoder& encoder) {
    SEncParamExt settings{};
    encoder.GetOption(ENCODER_OPTION_SVC_ENCODE_PARAM_EXT, &settings);
    return settings;
}

/// Shades that drift and a square that moves, as a camera's picture moves; or, from `cutAt` on, noise.
class Scene {
public:
    explicit Scene(int cutAt = -1) : cutAt_(cutAt) {}

    SSourcePicture next() {
        const double phase = frame_ / 150.0;
        const bool cut = cutAt_ >= 0 && frame_ >= cutAt_;
        for (int x = 0; x < kWidth; ++x) across_[x] = std::sin(2 * std::numbers::pi * (phase + (1.0 * x / kWidth)));
        for (int y = 0; y < kHeight; ++y) down_[y] = std::cos(2 * std::numbers::pi * ((1.0 * y / kHeight) - phase));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                luma_[(y * kWidth) + x] = static_cast<std::uint8_t>(
                    cut ? ((x * 7919) ^ (y * 104729)) & 0xff : 60 + (25 * (1 + across_[x])) + (20 * (1 + down_[y])));
            }
        }
        const int side = kHeight / 6;
        for (int y = kHeight / 3; y < (kHeight / 3) + side; ++y) {
            std::memset(&luma_[(y * kWidth) + ((7 * frame_) % (kWidth - side))], 220, side);
        }
        std::memset(cb_.data(), cut ? 90 : 128, cb_.size());
        std::memset(cr_.data(), cut ? 200 : 130, cr_.size());
        SSourcePicture picture{};
        picture.iColorFormat = videoFormatI420;
        picture.iPicWidth = kWidth;
        picture.iPicHeight = kHeight;
        picture.iStride[0] = kWidth;
        picture.iStride[1] = picture.iStride[2] = kWidth / 2;
        picture.pData[0] = luma_.data();
        picture.pData[1] = cb_.data();
        picture.pData[2] = cr_.data();
        picture.uiTimeStamp = (frame_ * 1000) / 30;
        ++frame_;
        return picture;
    }

private:
    int cutAt_;
    int frame_ = 0;
    std::vector<double> across_ = std::vector<double>(kWidth);
    std::vector<double> down_ = std::vector<double>(kHeight);
    std::vector<std::uint8_t> luma_ = std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight);
    std::vector<std::uint8_t> cb_ = std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight / 4);
    std::vector<std::uint8_t> cr_ = std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight / 4);
};

struct Coded {
    std::vector<std::uint8_t> bytes;
    std::vector<EVideoFrameType> types;
};

Coded code(ISVCEncoder& encoder, Scene scene, int frames) {
    Coded coded;
    for (int frame = 0; frame < frames; ++frame) {
        const SSourcePicture picture = scene.next();
        SFrameBSInfo info{};
        EXPECT_EQ(encoder.EncodeFrame(&picture, &info), 0);
        coded.types.push_back(info.eFrameType);
        for (int index = 0; index < info.iLayerNum; ++index) {
            const SLayerBSInfo& layer = info.sLayerInfo[index];
            int size = 0;
            for (int nal = 0; nal < layer.iNalCount; ++nal) size += layer.pNalLengthInByte[nal];
            coded.bytes.insert(coded.bytes.end(), layer.pBsBuf, layer.pBsBuf + size);
        }
    }
    return coded;
}

TEST(CameraEncoder, LeavesSceneChangesUndetectedAndEveryOtherSettingAsGiven) {
    const Encoder tuned = started(WelsCreateSVCEncoder);
    const Encoder plain = started(__real_WelsCreateSVCEncoder);
    const SEncParamExt settings = settingsOf(*tuned);
    const SEncParamExt expected = settingsOf(*plain);
    EXPECT_TRUE(expected.bEnableSceneChangeDetect);
    EXPECT_FALSE(settings.bEnableSceneChangeDetect);
    const auto kept = [](const SEncParamExt& of) {
        const SSpatialLayerConfig& layer = of.sSpatialLayers[0];
        return std::tuple(of.iUsageType, of.iPicWidth, of.iPicHeight, of.iTargetBitrate, of.iRCMode, of.fMaxFrameRate,
                          of.iTemporalLayerNum, of.iSpatialLayerNum, layer.iVideoWidth, layer.iVideoHeight,
                          layer.fFrameRate, layer.iSpatialBitrate, layer.iMaxSpatialBitrate, layer.uiProfileIdc,
                          layer.uiLevelIdc, layer.sSliceArgument.uiSliceMode, layer.sSliceArgument.uiSliceNum,
                          of.iComplexityMode, of.uiIntraPeriod, of.iNumRefFrame, of.iEntropyCodingModeFlag,
                          of.bEnableFrameSkip, of.iMaxBitrate, of.iMaxQp, of.iMinQp, of.iMultipleThreadIdc,
                          of.iLoopFilterDisableIdc, of.bEnableDenoise, of.bEnableBackgroundDetection,
                          of.bEnableAdaptiveQuant, of.bEnableFrameCroppingFlag, of.bEnableLongTermReference);
    };
    EXPECT_EQ(kept(settings), kept(expected));
    EXPECT_EQ(settings.iPicWidth, kWidth);
}

TEST(CameraEncoder, CodesEveryPictureToTheSameBytesAsBefore) {
    constexpr int kFrames = 40;
    // A moving picture, and one that cuts to a picture of noise, which the detection would have found.
    for (const int cutAt : {-1, 10}) {
        const Encoder tuned = started(WelsCreateSVCEncoder);
        const Encoder plain = started(__real_WelsCreateSVCEncoder);
        const Coded coded = code(*tuned, Scene(cutAt), kFrames);
        const Coded before = code(*plain, Scene(cutAt), kFrames);
        EXPECT_GT(coded.bytes.size(), 40'000U) << cutAt;
        EXPECT_EQ(coded.types, before.types) << cutAt;
        EXPECT_TRUE(coded.bytes == before.bytes) << cutAt;
    }
}

} // namespace
} // namespace zv
