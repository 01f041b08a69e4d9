#include "base/status/disk_copy.h"
#include "base/status/link_status.h"
#include "ui/kit/link/link_status_view.h"
#include "ui/screens/session/bottom/bottom_status.h"
#include "ui/screens/session/demo_session.h"
#include "ui/screens/session/header/artist_conn_stats.h"
#include "ui/screens/session/header/artist_header.h"
#include "ui/screens/session/header/artist_link_journal.h"
#include "ui/screens/session/header/header_texts.h"
#include "ui/screens/session/header/link_status.h"

namespace zv::test {
namespace {

TEST(ArtistHeader, SaysTheMostUrgentThing) {
    DemoSession s;
    s.joinWithVideo();
    const auto info = [&] { return ArtistHeader::info(*s.model, s.t); };
    EXPECT_EQ(info().line1, "Tarvin Oke");
    EXPECT_EQ(info().line2, FormatText::text(s.backend->format, s.t));
    s.model->showNumbers = false;
    EXPECT_EQ(info().line2, "");
    s.backend->inject(SessionEvents::TalkPeer{true});
    EXPECT_EQ(info().line1, s.t(K::on_call));
    EXPECT_EQ(info().line2, s.t(PK::pro_bpm, {{"bpm", "96"}}));

    s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::paused});
    EXPECT_EQ(info().line1, ZVHeaderInfoRules::twoLines(s.t(K::video_paused)).line1);
    s.model->keyMismatch = true;
    EXPECT_EQ(info().line1, LinkStatus::status(*s.model, s.t)->line1);
    EXPECT_EQ(info().level, ZVHeaderInfo::Level::warning);
}

// With no engine nothing records and nothing reaches the producer, whatever the link, the disk or the microphone say.
TEST(ArtistHeader, AnEngineRefusedForWantOfSpaceIsAllThatTheHeaderAndTheMicrophoneTell) {
    DemoSession s;
    s.joinWithVideo();
    s.model->diskProbe = [] {
        return std::optional(ZVDiskReport{.place = ZVDiskWarning::Place::recordings, .main = ZVDiskSpace{310'000'000}});
    };
    const QString heard = BottomStatus::state(*s.model, s.t);
    const QString unheard = s.t.named(BottomStatus::firstName(s.t))(K::mic_state_off);
    ASSERT_NE(heard, unheard);
    ASSERT_EQ(LinkStatus::status(*s.model, s.t)->line1,
              ZVDiskCopy::status({ZVDiskWarning::Kind::full}, ZVLang::en).line1);

    s.backend->inject(SessionEvents::NoRoomToRecord{2});
    const ZVLinkStatusText refused = ZVDiskCopy::refused(ZVDiskWarning::Place::recordings, 2, ZVLang::en);
    EXPECT_EQ(LinkStatus::status(*s.model, s.t), refused);
    EXPECT_EQ(ArtistHeader::info(*s.model, s.t).line1, refused.line1);
    EXPECT_EQ(ArtistHeader::info(*s.model, s.t).line2, refused.line2);
    EXPECT_EQ(BottomStatus::state(*s.model, s.t), unheard);

    s.backend->inject(SessionEvents::NoRoomToRecord{});
    EXPECT_EQ(BottomStatus::state(*s.model, s.t), heard);

    // So does one that would not start again for another reason, over a link that is good and a producer who is there.
    s.backend->inject(SessionEvents::AudioStopped{true});
    const ZVLinkStatusText stopped =
        ZVLinkStatusCopy::text(ZVLinkState::audioStopped, ZVLinkRole::artist, ZVLang::en, {}, false);
    EXPECT_EQ(LinkStatus::status(*s.model, s.t), stopped);
    EXPECT_EQ(ArtistHeader::info(*s.model, s.t).line1, stopped.line1);
    EXPECT_EQ(BottomStatus::state(*s.model, s.t), unheard);
    s.backend->inject(SessionEvents::AudioStopped{false});
    EXPECT_EQ(BottomStatus::state(*s.model, s.t), heard);
}

// The card stops, as when the only one is pulled out: the engine's link stays up and the producer stays, but nothing
// of the microphone reaches them until the card runs again.
TEST(ArtistHeader, TheMicrophoneIsNotSaidToBeHeardWhileTheCardHasStopped) {
    DemoSession s;
    s.joinWithVideo();
    const QString heard = BottomStatus::state(*s.model, s.t);
    ASSERT_EQ(heard, s.t.named("Tarvin")(K::mic_state_on));

    s.backend->troubles({Trouble::ioStalled});
    ASSERT_TRUE(s.model->linked());
    EXPECT_EQ(BottomStatus::state(*s.model, s.t), s.t.named("Tarvin")(K::mic_state_off));
    s.backend->troubles({Trouble::inputSilent});
    EXPECT_EQ(BottomStatus::state(*s.model, s.t), heard) << "a silent input is still heard";
    // A recording input of its own pulled out: the output card runs on, and the engine records zeros.
    s.backend->troubles({Trouble::noMic});
    EXPECT_EQ(BottomStatus::state(*s.model, s.t), s.t.named("Tarvin")(K::mic_state_off));
}

// In a drop the engine's link stays up until the producer says goodbye, and the talk peer can stay in the room that
// the performer no longer reaches: while the stage names why the session is dropping, the microphone's line does not
// say that the producer hears it.
TEST(ArtistHeader, TheMicrophoneIsNotSaidToBeHeardWhileTheSessionDrops) {
    const struct {
        const char* what;
        std::optional<bool> netUp;
        bool stalled;
        bool heard;
    } cases[] = {
        {"a good link", true, false, true},
        {"the picture stalls on a network that is up", true, true, true},
        {"the picture stalls with no network", false, true, false},
    };
    for (const auto& c : cases) {
        DemoSession s;
        s.joinWithVideo();
        s.backend->inject(SessionEvents::TalkPeer{true});
        s.model->netUp = [&c] { return c.netUp; };
        const QString heard = BottomStatus::state(*s.model, s.t);
        ASSERT_FALSE(heard.isEmpty()) << c.what;
        if (c.stalled) s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::stalled});
        s.wait(5);
        ASSERT_TRUE(s.model->linked()) << c.what;
        EXPECT_EQ(s.model->drop() && s.model->drop()->reason.has_value(), !c.heard) << c.what;
        EXPECT_EQ(BottomStatus::state(*s.model, s.t), c.heard ? heard : QString()) << c.what;
    }
}

TEST(ArtistHeader, TheStatisticsShowEachWayOfVideoThatCarriesSomething) {
    using Video = ZVConnStats::Video;
    const struct {
        ZVVLinkStats link;
        std::optional<Video> send;
        std::optional<Video> recv;
    } cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{.sendKbps = 900, .sendWidth = 1280, .sendHeight = 720},
         Video{.width = 1280, .height = 720, .kbps = 900},
         std::nullopt},
        {{.sendWidth = 640, .sendHeight = 360}, Video{.width = 640, .height = 360}, std::nullopt},
        {{.framesReceived = 3, .recvKbps = 0, .fps = -1, .recvWidth = 320, .recvHeight = 180},
         std::nullopt,
         Video{.width = 320, .height = 180}},
        {{.framesReceived = 9, .recvKbps = 1200, .fps = 30, .recvWidth = 1280, .recvHeight = 720, .codec = "VP8"},
         std::nullopt,
         Video{.codec = "VP8", .width = 1280, .height = 720, .fps = 30, .kbps = 1200}},
    };
    for (const auto& c : cases) {
        ArtistConnStats::Extra extra;
        ArtistConnStats::addVideo(extra, c.link);
        EXPECT_EQ(extra.videoSend, c.send);
        EXPECT_EQ(extra.videoRecv, c.recv);
    }
}

TEST(ArtistHeader, HeaderStatisticsAndJournalAgree) {
    DemoSession s("Tarvin Oke", false);
    s.open();
    const auto stats = [&](const ArtistConnStats::Extra& extra = {}) {
        return ArtistConnStats::snapshot(*s.model, extra, ZVLang::en);
    };
    const auto entry = [&] { return ArtistLinkJournal::entry(*s.model, s.t, "n1"); };
    s.wait(16);
    EXPECT_EQ(s.shown<LinkStatus>()->accessibleName(), s.t(K::link_connecting_long));
    EXPECT_EQ(stats().tone, ZVLinkTone::amber);
    EXPECT_EQ(stats().encrypted, std::nullopt);
    EXPECT_EQ(entry(),
              (ZVLinkLog::Entry{
                  "connectingLong", s.t(K::link_connecting_long), "", "", "none", "n1", {"link:connectingLong"}}));

    s.backend->linkUp(true);
    s.backend->producerJoin();
    s.backend->startRecording();
    s.backend->producerLeave();
    EXPECT_TRUE(s.shown<ZVLinkStatusView>() && !s.shown<LinkStatus>());
    EXPECT_EQ(entry().state, "reconnecting");
    EXPECT_EQ(entry().line1, "");
    EXPECT_EQ(entry().why.first(), "link:reconnecting");
    EXPECT_TRUE(entry().why.contains("studio_gone"));
    EXPECT_EQ(stats().status, entry().pill);

    const DIRuzozoStats engine{.sampleRate = 44100, .node = "e", .transport = 3, .plcPackets = 0};
    EXPECT_EQ(stats({.engine = engine}).path, "relay chain");
    const ZVConnStats full = stats({.engine = engine, .node = "a"});
    EXPECT_EQ(full.path, "relay");
    EXPECT_EQ(full.sampleRate, 44100);
    EXPECT_EQ(full.playbackCodec, "Opus");
}

TEST(ArtistHeader, WordsTheTalkRoute) {
    const L10n t(ZVLang::en);
    EXPECT_EQ(TalkRouteText::text({TalkLink::none, TalkRoute::direct(), 5}, t), t(PK::pro_talk_none));
    EXPECT_EQ(TalkRouteText::text({TalkLink::good, TalkRoute::direct(), -1}, t), t(PK::pro_talk_direct));
    EXPECT_EQ(TalkRouteText::text({TalkLink::good, TalkRoute::relay({}), 12.5}, t),
              t(PK::pro_talk_relay) + " · " + t(PK::pro_ms, {{"ms", "13"}}));
}

} // namespace
} // namespace zv::test
