#include "services/talk/session/sdp_edits.h"
#include "services/talk/session/talk_stats.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(SdpEdits, SetOpusParametersAndLeaveOtherCodecsAlone) {
    const QString others = "a=rtpmap:111 opus/48000/2\r\na=fmtp:11 stereo=1\r\n";
    EXPECT_EQ(zvt_opus(others + "a=fmtp:111 minptime=10;useinbandfec=0; stereo=1;\r\n"),
              others + "a=fmtp:111 minptime=10;stereo=0;sprop-stereo=0;useinbandfec=1;usedtx=0;"
                       "maxaveragebitrate=48000\r\n");
}

TEST(SdpEdits, KeepOnlyCandidatesThatMayLeadSomewhere) {
    const auto line = [](const char* address, const char* type = "host") {
        return QString("a=candidate:1 1 udp 1 %1 9 typ %2").arg(address, type);
    };
    const struct {
        QString candidate;
        bool strictly, withLan, withLoopback;
    } cases[] = {
        {line("192.168.1.5"), false, true, false},
        {line("172.31.0.1"), false, true, false},
        {line("172.32.0.1"), true, true, true},
        {line("100.127.1.1"), false, false, false},
        {line("198.19.0.1"), false, false, false},
        {line("169.254.0.1"), false, false, false},
        {line("127.9.0.1"), false, false, true},
        {line("::1"), false, false, true},
        {line("2a00::1"), true, true, true},
        {line("fe80::1"), false, false, false},
        {line("a.local"), false, false, false},
        {line("100.64.1.1", "srflx"), true, true, true},
        {"candidate:1 1 udp 1 8.8.8.8 9 typ", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate.toStdString());
        EXPECT_EQ(zvt_cand_ok(c.candidate, {false, false}), c.strictly);
        EXPECT_EQ(zvt_cand_ok(c.candidate, {true, false}), c.withLan);
        EXPECT_EQ(zvt_cand_ok(c.candidate, {false, true}), c.withLoopback);
    }
    EXPECT_EQ(zvt_sdp_filter("v=0\r\n" + line("10.0.0.1") + "\r\n" + line("127.0.0.1") + "\r\n", {}),
              "v=0\r\n" + line("10.0.0.1") + "\r\n");
}

TEST(SdpEdits, ReportCongestionControlOfVideoOnly) {
    const QString audio = "m=audio 9\r\na=extmap:3 transport-wide-cc\r\n";
    EXPECT_EQ(zvt_twcc(audio), "нет видео");
    EXPECT_EQ(zvt_twcc("m=video 9\r\na=rtcp-fb:96 transport-cc\r\n" + audio), "extmap НЕТ, rtcp-fb да");
}

TEST(TalkStats, FollowSuccessiveReports) {
    using enum ZVTalkLink;
    const struct {
        double roundTrip;
        int received, lost;
        ZVTalkLink link;
        double lossPct;
    } polls[] = {
        {0.250, 0, 0, weak, -1},    {0.249, 951, 49, connected, 4.9}, {0.249, 951, 49, connected, 4.9},
        {0.249, 1046, 54, weak, 5}, {0.020, 1146, 50, weak, 5},       {0.020, 1246, 50, connected, 0},
    };
    TalkStatsDigest digest;
    ZVTalkStats stats{.peerPresent = true};
    for (const auto& poll : polls) {
        const StatsReport report{{
            {"pair",
             {{"type", "candidate-pair"},
              {"nominated", true},
              {"state", "succeeded"},
              {"remoteCandidateId", "far"},
              {"currentRoundTripTime", poll.roundTrip}}},
            {"far", {{"candidateType", "relay"}}},
            {"in",
             {{"type", "inbound-rtp"},
              {"kind", "audio"},
              {"packetsReceived", poll.received},
              {"packetsLost", poll.lost}}},
        }};
        stats.link = digest.digest(report, stats);
        EXPECT_EQ(stats.link, poll.link) << poll.received;
        EXPECT_DOUBLE_EQ(stats.lossPct, poll.lossPct);
    }
    EXPECT_EQ(talkStateLine(stats), "состояние: на связи, через сервер ?");
    stats.link = digest.digest({}, stats);
    EXPECT_EQ(talkStateLine(stats), "состояние: слабая, маршрут ?");
    EXPECT_EQ(stats.rttMs, -1);
}

TEST(TalkStats, ReadWhatWasCodedAndSentOfTheVoice) {
    // The sent voice's level is that of the source that the sending stream names, not of another source.
    const StatsReport report{{
        {"sent", {{"type", "outbound-rtp"}, {"kind", "audio"}, {"packetsSent", 3000}, {"mediaSourceId", "voice"}}},
        {"camera", {{"type", "media-source"}, {"kind", "video"}, {"totalAudioEnergy", 9.0}}},
        {"other",
         {{"type", "media-source"}, {"kind", "audio"}, {"totalAudioEnergy", 0.0}, {"totalSamplesDuration", 1.0}}},
        {"voice",
         {{"type", "media-source"}, {"kind", "audio"}, {"totalAudioEnergy", 5.4}, {"totalSamplesDuration", 60.0}}},
        {"video", {{"type", "outbound-rtp"}, {"kind", "video"}, {"packetsSent", 7}, {"mediaSourceId", "camera"}}},
    }};
    TalkStatsDigest digest;
    ZVTalkStats stats;
    static_cast<void>(digest.digest(report, stats));
    EXPECT_EQ(stats.voicePacketsSent, 3000U);
    EXPECT_DOUBLE_EQ(stats.voiceEnergySent, 5.4);
    EXPECT_DOUBLE_EQ(stats.voiceSecondsSent, 60.0);
    // A report without a sending stream says nothing was sent on this connection.
    static_cast<void>(digest.digest({}, stats));
    EXPECT_EQ(stats.voicePacketsSent, 0U);
    EXPECT_EQ(stats.voiceSecondsSent, 0.0);
}

} // namespace
} // namespace zv
