#include "services/video/sources/local_video.h"

#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace zv {
namespace {

struct FakeCameras : CameraSystem {
    bool accessGranted() override { return granted; }
    std::vector<CaptureDevice> devices() override { return present; }
    std::vector<CaptureFormat> formats(const CaptureDevice&) override { return offered; }
    std::unique_ptr<CameraCapture> start(const CaptureDevice&, const CaptureFormat& format, int,
                                         Events given) override {
        chosen = format;
        events = std::move(given);
        return std::make_unique<CameraCapture>();
    }

    bool granted = true;
    std::vector<CaptureDevice> present = {{"front", "Front"}};
    std::vector<CaptureFormat> offered = {{1280, 720, 30}};
    CaptureFormat chosen;
    Events events;
};

struct CountingOutput : VideoOutput {
    void takePicture(const PixelView&, int, double) override { ++pictures; }
    std::atomic<int> pictures = 0;
};

class LocalVideo : public testing::Test {
protected:
    void startCamera() {
        video.startCamera([this](const auto& error) { results << (error ? error->text : "ok"); });
    }

    const PixelBuffer picture{PixelFormat::nv12Video, 4, 4};
    FakeCameras cameras;
    test::ManualClock clock;
    ZVVLocalVideo video{cameras, clock};
    QStringList results;
};

TEST_F(LocalVideo, SaysWhyACameraCannotStart) {
    video.startScreen({0, 0, 1, 1}, {});
    cameras.granted = false;
    startCamera();
    EXPECT_TRUE(video.screenMode());
    cameras.granted = true;
    cameras.offered.clear();
    startCamera();
    EXPECT_FALSE(video.running());
    video.cameraID = "back";
    startCamera();
    cameras.present.clear();
    startCamera();
    EXPECT_EQ(results, (QStringList{"нет разрешения «Камера»", "у камеры нет подходящего формата",
                                    "выбранной камеры нет", "камеры нет"}));
}

TEST_F(LocalVideo, ChoosesTheFullFrameRateBeforeTheSize) {
    cameras.offered = {{1280, 720, 15}, {1920, 1080, 30}, {960, 540, 29.5, 1}, {960, 540, 60, 2}};
    startCamera();
    EXPECT_EQ(cameras.chosen.encoding, 1);
}

TEST_F(LocalVideo, StaysOffWhenTheCameraAnswersAfterAStop) {
    startCamera();
    cameras.events.picture(picture.view(), 0, 0);
    video.stop();
    cameras.events.started({});
    test::drain();
    EXPECT_EQ(results, QStringList{"ok"});
    EXPECT_FALSE(video.running());
    EXPECT_EQ(video.bus()->state(), ZVVState::off);
}

TEST_F(LocalVideo, TakesPicturesOfTheChosenSourceOnlyAndSendsNoPreview) {
    const auto output = std::make_shared<CountingOutput>();
    video.addOutput(output);
    video.setPreviewOnly(true);
    startCamera();
    cameras.events.started({});
    test::drain();
    const auto offerAll = [&] {
        cameras.events.picture(picture.view(), 180, zvv_now() - 2);
        video.pushExternal(picture.view(), 45);
        video.pushPixelBuffer(picture.view());
    };

    offerAll();
    EXPECT_EQ(output->pictures, 0);
    EXPECT_EQ(video.bus()->lastFrame()->rotation, 180);
    EXPECT_EQ(video.bus()->lastFrame()->capture, video.bus()->lastFrame()->arrival);

    video.setPreviewOnly(false);
    video.externalCamera = true;
    offerAll();
    EXPECT_EQ(video.bus()->lastFrame()->rotation, 0);
    video.startScreen({0, 0, 1, 1}, {});
    offerAll();
    EXPECT_EQ(output->pictures, 2);
    EXPECT_EQ(video.externalFrames(), 1U);

    startCamera();
    EXPECT_TRUE(video.sending()) << "no gap between a share and the camera";
    EXPECT_TRUE(video.bus()->contentRect().isEmpty());
}

// The encoder is handed the preview's copy of a picture, which never changes, instead of copying the picture itself:
// a camera's I420 and a share's NV12 alike, with the picture's rotation and time stamp.
TEST_F(LocalVideo, HandsItsOutputsThePreviewsCopyOfEachPicture) {
    struct KeepingOutput : VideoOutput {
        void takePicture(const PixelView&, int, double) override { ++copied; }
        void takeKeptPicture(const std::shared_ptr<const PixelBuffer>& picture, int rotation,
                             double timeStamp) override {
            kept.push_back({picture, rotation, timeStamp});
        }
        int copied = 0;
        std::vector<std::tuple<std::shared_ptr<const PixelBuffer>, int, double>> kept;
    };
    const auto output = std::make_shared<KeepingOutput>();
    video.addOutput(output);
    startCamera();
    const std::vector<std::uint8_t> i420(4 * 4 + 2 * 2 * 2, 90);
    const PixelView camera{PixelFormat::i420, 4, 4, {{{i420.data(), 4}, {i420.data() + 16, 2}, {i420.data() + 20, 2}}}};
    cameras.events.picture(camera, 90, 12.5);
    ASSERT_EQ(output->kept.size(), 1U);
    EXPECT_EQ(output->kept[0], std::tuple(video.bus()->lastFrame()->pixelBuffer, 90, 12.5));
    EXPECT_EQ(video.bus()->lastFrame()->pixelBuffer->format(), PixelFormat::nv12Video);

    video.startScreen({0, 0, 1, 1}, {});
    video.pushPixelBuffer(picture.view());
    ASSERT_EQ(output->kept.size(), 2U);
    EXPECT_EQ(std::get<0>(output->kept[1]), video.bus()->lastFrame()->pixelBuffer);
    EXPECT_NE(std::get<0>(output->kept[1]).get(), &picture);
    EXPECT_EQ(output->copied, 0);
}

TEST_F(LocalVideo, DrawsThePatternAtAnySizeAndCountsOnlyTheLastDelayedStart) {
    for (const int height : {36, 721}) {
        video.startSynthetic(65, height, 0);
        EXPECT_TRUE(test::spinUntil([&] { return video.bus()->lastFrame() != nullptr; }));
        EXPECT_EQ(video.bus()->lastFrame()->height, height);
    }
    video.synthStartDelay = 100;
    video.startSynthetic(64, 36, 30);
    clock.advance(60);
    video.startSynthetic(64, 36, 30);
    clock.advance(60);
    EXPECT_FALSE(video.running());
    clock.advance(60);
    EXPECT_TRUE(video.running());
}

TEST_F(LocalVideo, NeverDrawsThePatternOverAFrameThatIsStillHeld) {
    const auto output = std::make_shared<CountingOutput>();
    video.addOutput(output);
    video.startSynthetic(64, 36, 200);
    ASSERT_TRUE(test::spinUntil([&] { return video.bus()->lastFrame() != nullptr; }));
    const ZVVFramePtr held = video.bus()->lastFrame();
    const PixelView pixels = held->pixelBuffer->view();
    const std::vector<std::uint8_t> before(pixels.planes[0].data, pixels.planes[0].row(pixels.height));
    EXPECT_TRUE(test::spinUntil([&] { return video.bus()->lastFrame()->seq > held->seq + 10; }));
    video.stop();
    EXPECT_TRUE(std::ranges::equal(before, std::span(pixels.planes[0].data, pixels.planes[0].row(pixels.height))));
    EXPECT_GT(output->pictures, 10);
}

TEST(SystemCameras, FailToStartOneThatIsNotThere) {
    std::optional<ZVVideoError> failure;
    systemCameras()
        .start({"none", "None"}, {1280, 720, 30}, 30, {.started = [&](auto error) { failure = error; }})
        .reset();
    EXPECT_TRUE(failure);
}

} // namespace
} // namespace zv
