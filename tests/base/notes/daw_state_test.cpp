#include "base/notes/daw_state.h"

#include "base/notes/queue_channel.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using enum ZVDawTransport;

TEST(BlobLine, IsPrintableAsciiWithThePrefix) {
    EXPECT_TRUE(ZVBlobLine::valid(QString("blob.").leftJustified(32768)));
    for (const QString& line :
         QStringList{QString("blob.").leftJustified(32769), "blob", "Blob.x", "blob.\t", "blob.\x7f", "blob.я"}) {
        EXPECT_FALSE(ZVBlobLine::valid(line)) << qPrintable(line.left(10));
    }
}

TEST(DawState, TravelsAsOneLine) {
    EXPECT_EQ(ZVDawStateLine::line(ZVDawState(stopped, " Песня\n", true)), "blob.daw stopped 0J/QtdGB0L3Rjw== io=1");
    EXPECT_EQ(ZVDawStateLine::line(ZVDawState(playing, "  ")), "blob.daw playing -");
    EXPECT_EQ(ZVDawStateLine::parse("blob.daw  recording 0J/QtdGB0L3Rjw== io=0 new io=1"),
              ZVDawState(recording, "Песня", true));
    for (const char* bad : {"blob.daw playing", "blob.daw Playing -", "blob.daw playing QQ",
                            "blob.daw playing /w==", "blob.dawn playing -"}) {
        EXPECT_FALSE(ZVDawStateLine::parse(bad)) << bad;
    }
    const QString singer = "👩‍🎤";
    EXPECT_EQ(ZVDawState(playing, singer.repeated(250)).project, singer.repeated(200));
}

TEST(DawStateSender, SendsOnChangeOnReconnectAndEveryFiveSeconds) {
    auto channel = std::make_unique<test::QueueChannel>();
    ZVDawStateSender sender(channel.get());
    const struct {
        double now;
        ZVDawTransport transport;
        bool up;
        bool sends;
    } ticks[] = {
        {0, stopped, true, true},   {4.9, stopped, true, false}, {5, stopped, true, true},    {6, playing, true, true},
        {7, playing, false, false}, {8, playing, true, true},    {9, recording, true, false},
    };
    for (const auto& tick : ticks)
        EXPECT_EQ(sender.tick(ZVDawState(tick.transport), tick.up, tick.now), tick.sends) << tick.now;

    channel->waiting.clear();
    EXPECT_TRUE(sender.tick(ZVDawState(recording), true, 10)) << "the refused line is offered again";
    channel.reset();
    EXPECT_FALSE(sender.tick(ZVDawState(stopped), true, 11));
}

} // namespace
} // namespace zv
