#include "ui/kit/chrome/stage.h"

#include "support/views/view_host.h"
#include "ui/kit/chrome/live_preview.h"
#include "ui/kit/chrome/video_frames.h"
#include "ui/kit/chrome/window_content_layout.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

TEST(Stage, ShowsTheCentredRecordPlateAndARedFrameOnlyWhileRecording) {
    Observable<ZVStageModel> model{{.initial = "M",
                                    .top = ZVStageTop{ZVStageTop::Kind::recording, "REC"},
                                    .topLeading = ZVPill::Content{"Take 4"}}};
    auto* stage = new ZVStage(model, {});
    ViewHost host(stage, QSize(600, 400));
    const QWidget* plate = findNamed(stage, "REC");
    EXPECT_FALSE(plate->isVisible());
    EXPECT_EQ(host.colorAt(stage, {-4, 200}), ZVColor::bg.hex);

    model.edit().isRecording = true;
    EXPECT_EQ(host.colorAt(stage, {1, 200}), ZVColor::red.hex);
    EXPECT_NE(host.colorAt(stage, {-4, 200}), ZVColor::bg.hex);
    EXPECT_TRUE(plate->isVisible());
    EXPECT_NEAR(plate->geometry().center().x(), 300, 1);
}

TEST(Stage, TheAvatarFollowsTheVoiceAndGivesWayToVideo) {
    ZVVoiceLevel voice;
    QWidget* video = shownWhen(false, new ZVVideoTestCard(true));
    auto* stage = new ZVStage(ZVStageModel{"M", "Mira"}, {.voice = &voice, .video = video});
    ViewHost host(stage, QSize(600, 400));
    const QWidget* caption = findNamed(stage, "Mira");
    const QPoint inHalo(300 - 92, 185);
    const auto silent = host.colorAt(stage, inHalo);
    voice.push(1, 0);
    voice.push(1, 5);
    EXPECT_NE(host.colorAt(stage, inHalo), silent);

    video->show();
    EXPECT_FALSE(caption->isVisible());
    video->hide();
    EXPECT_TRUE(caption->isVisible());
}

TEST(VideoTestCard, FitsOrFillsAndSurvivesAnEmptySize) {
    for (const bool fill : {false, true}) {
        auto* card = new ZVVideoTestCard(fill);
        ViewHost host(card, QSize(400, 400));
        EXPECT_EQ(host.colorAt(card, {210, 80}) != ZVColor::bg.hex, fill);
        EXPECT_NE(host.colorAt(card, {210, 95}), ZVColor::bg.hex);
        host.resizeContent({400, 0});
        EXPECT_EQ(host.colorAt(card, {210, 0}), ZVColor::bg.hex);
    }
}

TEST(VideoCorner, BuildsItsContentAgainOnlyForANewRadius) {
    std::vector<double> radii;
    ViewHost host(new ZVVideoCorner([&](double radius) {
        radii.push_back(radius);
        return new View;
    }));
    setEnvironment(&host, &Environment::zvMinHit, 44);
    setEnvironment(&host, &Environment::zvVideoCornerRadius, 12);
    EXPECT_EQ(radii, std::vector<double>({0, 12}));
}

TEST(WindowContentLayout, ItsContentCannotPushTheWindowWider) {
    QWidget window;
    QWidget* content = box(row({}, {space(2000)}));
    (new ZVWindowContentLayout({900, 600}, &window))->addWidget(content);
    window.show();
    window.resize(700, 800);
    settleViews();
    EXPECT_EQ(window.size(), QSize(900, 800));
    EXPECT_EQ(content->geometry(), window.rect());
}

TEST(LivePreview, IsOnExactlyWhileItsViewShowsInAnOpenWindow) {
    std::string log;
    Observable<int> camera{1};
    auto* view = new View;
    zvLivePreview(view, [&] { return camera(); }, [&](bool on) { log += on ? '+' : '-'; });
    ViewHost host(view, QSize(100, 100));
    const std::pair<std::function<void()>, const char*> steps[] = {
        {[] {}, "+"},
        {[&] { camera = 2; }, "+"},
        {[&] { host.close(); }, "-"},
        {[&] { camera = 3; }, ""},
        {[&] { host.show(); }, "+"},
        {[&] { delete view; }, "-"},
    };
    for (const auto& [step, expected] : steps) {
        step();
        settleViews();
        EXPECT_EQ(std::exchange(log, {}), expected);
    }
}

} // namespace
} // namespace zv
