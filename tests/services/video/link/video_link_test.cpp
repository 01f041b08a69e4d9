#include "services/video/link/video_link.h"

#include "services/video/link/state_message.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using enum ZVVState;

class VideoLink : public testing::Test {
protected:
    VideoLink() {
        link.log = [this](const QString& line) { log += line + '\n'; };
        link.onRemoteState = [this](ZVVState state, int) { reported.push_back(state); };
    }
    ZVVState frameAfter(double seconds, int width = 4) {
        clock.advance(seconds);
        link.testRemoteFrame(
            std::make_shared<ZVVFrame>(std::make_shared<PixelBuffer>(PixelFormat::bgra, width, 2), 0, 0, 0));
        return bus.state();
    }

    test::ManualClock clock;
    ZVVideoLink link{ZVTalkRole::artist, nullptr, clock};
    ZVVFrameBus& bus = *link.remoteBus();
    QString log;
    std::vector<ZVVState> reported;
};

TEST_F(VideoLink, BelievesFlowingFramesOverAnAnnouncedPause) {
    link.testRemoteCam(true, kYieldPaused);
    for (const double gap : {0.3, 0.3, 0.3, 0.3, 0.6, 0.4}) EXPECT_EQ(frameAfter(gap), held);
    EXPECT_EQ(frameAfter(0.4), live);
    clock.advance(2.5);
    EXPECT_EQ(bus.state(), held);

    link.testRemoteCam(true, 2);
    clock.advance(2.5);
    frameAfter(0.5);
    test::drain();
    EXPECT_THAT(reported, testing::ElementsAre(held, live, held, live, reconnecting, live));
    for (const char* line : {"(2.6 с после него)", "кадры встали", "их нет уже", "кадры пошли через 3.0 с"}) {
        EXPECT_TRUE(log.contains(line)) << line;
    }
}

TEST_F(VideoLink, KeepsTheLastFrameAcrossALostConnectionButNotAfterThePeerLeft) {
    link.testRemoteCam(false, 0);
    EXPECT_EQ(frameAfter(0), off);
    EXPECT_EQ(link.stats().framesReceived, 1U);
    EXPECT_FALSE(bus.lastFrame());

    link.testRemoteCam(true, 0);
    frameAfter(0);
    link.detach();
    link.detach();
    EXPECT_EQ(bus.state(), reconnecting);
    EXPECT_TRUE(bus.lastFrame());
    link.forgetPeer();
    EXPECT_EQ(frameAfter(0), off);
    EXPECT_FALSE(bus.lastFrame());
}

TEST_F(VideoLink, BlursTheOldLayoutUntilAFrameOfTheNewOneArrives) {
    const QRectF face(0.8, 0, 0.2, 0.2);
    frameAfter(0);
    link.testRemoteShare({0, 0, 0.8, 1}, face);
    frameAfter(0.1);
    EXPECT_TRUE(bus.contentPending() && bus.faceRect().isEmpty());
    frameAfter(0.1, 8);
    EXPECT_FALSE(bus.contentPending());
    EXPECT_EQ(bus.faceRect(), face);

    link.testRemoteShare({}, {});
    EXPECT_TRUE(bus.contentPending());
    frameAfter(0.5, 8);
    EXPECT_FALSE(bus.contentPending());
}

TEST(VideoStateMessage, CarriesOnlyRectanglesThatCanBeShown) {
    EXPECT_EQ((VideoStateMessage{true, 2, {0, 0, 0.5, 1}, {}}.encode()),
              R"({"cam":1,"y":2,"scr":[0.00000,0.00000,0.50000,1.00000],"face":[0.00000,0.00000,0.00000,0.00000]})");
    const std::pair<const char*, QRectF> cases[] = {
        {R"({"cam":1,"scr":[0.5,-1,9,1.5]})", {0.5, 0, 0.5, 0.5}},
        {R"({"cam":0,"scr":[0,0,1,1]})", {}},
        {R"({"cam":1,"scr":[0,0,1]})", {}},
        {R"({"cam":1,"scr":[0,0,"1",1]})", {}},
        {R"({"cam":1e300,"y":-1e300,"scr":[0,0,0.009,1]})", {}},
    };
    for (const auto& [text, screen] : cases) EXPECT_EQ(VideoStateMessage::decode(text)->screen, screen) << text;
    EXPECT_FALSE(VideoStateMessage::decode("[1]"));
}

} // namespace
} // namespace zv
