#include "services/talk/session/talk_session.h"

#include "services/talk/signaling/signal_seal.h"
#include "services/talk/webrtc/video_channel.h"
#include "standins/talk_peer/tone_driver.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using test::spinUntil;

struct ScriptedChannel : ZVSessionSignaling {
    void attach(ZVSessionSignalingDelegate& session, LogLine) override { delegate = &session; }
    bool open() override { return true; }
    void sendData(const Json& message) override { sent.push_back(message); }
    void requestIceServers() override { calls << "turn"; }
    void bye() override { calls << "bye"; }
    void close() override { calls << "close"; }
    void reset() override { calls << "reset"; }
    void invalidate() override { calls << "invalidate"; }

    [[nodiscard]] Json firstSent(const char* kind) const {
        const auto found = std::ranges::find_if(sent, [kind](const Json& message) { return message["kind"] == kind; });
        return found == sent.end() ? Json() : *found;
    }

    ZVSessionSignalingDelegate* delegate = nullptr;
    std::vector<Json> sent;
    QStringList calls;
};

struct Side {
    explicit Side(ZVTalkRole role, std::shared_ptr<ZVSignalSealer> sealer = nullptr)
        : session({.role = role,
                   .allowLoopback = true,
                   .log = [this](const QString& line) { log += line + '\n'; },
                   .sealer = std::move(sealer)},
                  channel, clock) {
        session.start();
    }
    [[nodiscard]] ZVSessionSignalingDelegate& events() const { return *channel->delegate; }
    [[nodiscard]] bool sends(const char* kind) const {
        return spinUntil([&] { return !channel->firstSent(kind).is_null(); });
    }

    QString log;
    test::ManualClock clock;
    std::shared_ptr<ScriptedChannel> channel = std::make_shared<ScriptedChannel>();
    ZVTalkSession session;
};

TEST(TalkSession, RenewsTurnCredentialsAheadOfTheirExpiry) {
    const struct {
        ZVTalkRole role;
        bool peer;
        double lead;
    } cases[] = {{ZVTalkRole::producer, false, 360}, {ZVTalkRole::artist, false, 360}, {ZVTalkRole::artist, true, 10}};
    for (const auto& c : cases) {
        Side side(c.role);
        const auto now = static_cast<std::int64_t>(side.clock.now());
        side.events().signalingConnected(c.peer, {{.urls = {"turn:a"}, .expiresAt = now + 9000},
                                                  {.urls = {"stun:b"}},
                                                  {.urls = {"turn:c"}, .expiresAt = now + 3600}});
        side.clock.advance(3600 - c.lead - 1);
        EXPECT_EQ(side.channel->calls, QStringList());
        side.clock.advance(5);
        EXPECT_EQ(side.channel->calls, QStringList{"turn"});
    }
}

TEST(TalkSession, RefusesWhatIsNotSealedOrIsReplayed) {
    const QByteArray secret(32, 'k');
    Side artist(ZVTalkRole::artist, std::make_shared<ZVSignalSeal>(ZVTalkRole::artist, secret));
    std::vector<Json> bodies;
    artist.session.onApp = [&](const Json& body) { bodies.push_back(body); };
    const Json envelope = *ZVSignalSeal(ZVTalkRole::producer, secret).seal({{"kind", "app"}, {"body", {{"n", 1}}}});

    for (const Json& data : {envelope, envelope, signalFarewell(), Json{{"kind", "bye"}, {"x", 1}}, Json(5),
                             Json{{"kind", "sdp"}, {"type", "offer"}, {"sdp", "v=0"}}}) {
        artist.events().signalingData(data);
    }
    test::drain();
    EXPECT_EQ(bodies, std::vector{Json({{"n", 1}})});
    EXPECT_EQ(artist.session.stats().sealRejected, 3U);
    EXPECT_EQ(artist.session.stats().sdpRejected, 1U);
    EXPECT_FALSE(artist.log.contains("соединение"));
}

TEST(TalkSession, SendsOnlyObjectsWhileConnectedAndSaysByeOnce) {
    Side side(ZVTalkRole::artist);
    side.session.sendApp({{"early", 1}});
    side.events().signalingConnected(false, {});
    side.session.sendApp(Json::array());
    side.session.sendApp({{"loss", NAN}});
    side.session.sendApp({{"loss", 1}});
    side.session.stop();
    side.session.stop();
    side.session.sendApp({{"late", 1}});
    EXPECT_EQ(side.channel->sent, std::vector{Json({{"kind", "app"}, {"body", {{"loss", 1}}}})});
    EXPECT_EQ(side.channel->calls, (QStringList{"bye", "close", "invalidate"}));
}

TEST(TalkSession, RefusesLinksThatNameNoRoom) {
    ZVTalkSession session({.role = ZVTalkRole::artist});
    for (const char* link : {"https://join?invite=k&server=hub.invalid", "zolvane://join?server=hub.invalid",
                             "zolvane://join?invite=k", "zolvane://join?invite=k&invite=&server=hub.invalid",
                             "zolvane://join?invite=k&server=http://hub.invalid&server=hub.invalid"}) {
        EXPECT_TRUE(session.joinWithURL(link)) << link;
    }
    EXPECT_THROW(test::await(session.createRoomWithToken("token")), ZVTalkError);
    EXPECT_FALSE(session.resumeRoomWithKey("key"));
}

TEST(TalkSession, TakesTheApplicationsSchemeInAnyCase) {
    ZVTalkSession session({.role = ZVTalkRole::artist});
    EXPECT_FALSE(session.joinWithURL("ZOLVANE://join?invite=k&server=hub.invalid"));
    session.stop();
}

TEST(TalkSession, SurvivesBadServersAndBadDescriptions) {
    if (!test::inOwnNamespaces()) return;
    Side producer(ZVTalkRole::producer);
    std::unique_ptr<VideoChannel> video;
    producer.session.onPeerConnection = [&](const std::shared_ptr<PeerConnection>& connection) {
        const auto ignore = [](auto...) {};
        video.reset(connection
                        ? new VideoChannel(connection, true, {.maxBitsPerSecond = 1'000'000}, {ignore, ignore, ignore})
                        : nullptr);
    };
    producer.events().signalingConnected(true, {{.urls = {"nonsense"}}});
    EXPECT_TRUE(producer.log.contains("соединение: не создано"));
    EXPECT_FALSE(video);

    producer.events().signalingConnected(true, {{.username = "no addresses"}});
    ASSERT_TRUE(producer.sends("sdp"));
    const Json offer = producer.channel->firstSent("sdp");
    EXPECT_THAT(offer["sdp"],
                testing::ResultOf([](const Json& sdp) { return sdp.get<std::string>(); },
                                  AllOf(testing::HasSubstr("maxaveragebitrate=48000"), testing::HasSubstr("42e028"),
                                        Not(testing::HasSubstr("42e01f")))));

    producer.events().signalingData(offer);
    producer.events().signalingData({{"kind", "sdp"}, {"type", "answer"}, {"sdp", "garbage"}});
    EXPECT_TRUE(spinUntil([&] { return producer.log.contains("remote answer: "); }));
    EXPECT_TRUE(producer.log.contains("встречный offer"));

    producer.events().signalingLost(true);
    EXPECT_FALSE(video);
    EXPECT_TRUE(producer.session.stats().hubRefused);
}

TEST(TalkSession, UsesEarlyCandidatesAndRestartsAfterThreeSecondsOfSilence) {
    if (!test::inOwnNamespaces()) return;
    auto producer = std::make_unique<Side>(ZVTalkRole::producer);
    Side artist(ZVTalkRole::artist);
    artist.events().signalingConnected(true, {});
    producer->events().signalingConnected(true, {});
    ASSERT_TRUE(producer->sends("sdp") && producer->sends("ice"));

    // The artist's own candidates are withheld, so only the early one can connect them.
    artist.events().signalingData(producer->channel->firstSent("ice"));
    artist.events().signalingData(producer->channel->firstSent("sdp"));
    ASSERT_TRUE(artist.sends("sdp"));
    producer->events().signalingData(artist.channel->firstSent("sdp"));
    ASSERT_TRUE(spinUntil([&] { return artist.log.contains("ICE: connected"); }));

    producer.reset();
    ASSERT_TRUE(spinUntil([&] { return artist.log.contains("ICE: disconnected"); }));
    artist.clock.advance(3);
    EXPECT_FALSE(artist.log.contains("нет связи 3 с"));
    artist.clock.advance(1);
    EXPECT_TRUE(artist.sends("restart"));
}

/// Hands each side what the other has sent since the last time.
struct Relay {
    void operator()() {
        while (fromOne < one.channel->sent.size()) other.events().signalingData(Json(one.channel->sent[fromOne++]));
        while (fromOther < other.channel->sent.size())
            one.events().signalingData(Json(other.channel->sent[fromOther++]));
    }

    const Side& one;
    const Side& other;
    std::size_t fromOne = 0;
    std::size_t fromOther = 0;
};

// The producer's voice goes through WebRTC's processing, which takes a steady tone well down from its level
// within a few seconds; the artist's goes without any, and arrives at the level it was spoken at.
TEST(TalkSession, ProcessesTheProducersVoiceAndSendsTheArtistsAsItIs) {
    if (!test::inOwnNamespaces()) return;
    Side producer(ZVTalkRole::producer);
    Side artist(ZVTalkRole::artist);
    std::shared_ptr<PeerConnection> artistsConnection;
    artist.session.onPeerConnection = [&](const std::shared_ptr<PeerConnection>& made) { artistsConnection = made; };
    const standin::ToneDriver producersVoice(producer.session.audioDevice(), 1000, 0.3F);
    const standin::ToneDriver artistsVoice(artist.session.audioDevice(), 600, 0.3F);
    artist.events().signalingConnected(true, {});
    producer.events().signalingConnected(true, {});

    Relay relay{producer, artist};
    EXPECT_TRUE(spinUntil([&] {
        relay();
        return std::abs(producersVoice.heardLevel(600) / 0.3 - 1) < 0.2;
    })) << "the artist's voice, whole";
    double packets = 0;
    bool asking = false;
    const bool processed = spinUntil([&] {
        relay();
        if (artistsConnection && !asking) {
            asking = true;
            artistsConnection->requestStats([&](const StatsReport& report) {
                asking = false;
                packets = jsonNumber(report.stream("inbound-rtp", "audio"), "packetsReceived").value_or(0);
            });
        }
        return packets >= 300 && artistsVoice.heardLevel(1000) < 0.3 * 0.6;
    });
    EXPECT_TRUE(processed) << "the producer's voice, after " << packets
                           << " packets: " << artistsVoice.heardLevel(1000);
    EXPECT_TRUE(spinUntil([&] { return !asking; }));

    // What each side's statistics say it coded and sent over the next seconds: the artist's tone at the level it was
    // spoken at, and the producer's as the processing left it, so the level is that of what went to the coder.
    const auto sentOver = [&relay](Side& side) {
        const auto poll = [&] {
            const ZVTalkStats before = side.session.stats();
            // WebRTC hands out the report it made a moment before, so the poll comes again until a new one.
            EXPECT_TRUE(spinUntil([&] {
                relay();
                if (side.session.stats().voiceSecondsSent > before.voiceSecondsSent) return true;
                side.clock.advance(1);
                return false;
            })) << "a poll reads the statistics anew";
            return side.session.stats();
        };
        // A poll comes as soon as a report is new, some milliseconds of voice on, and a report reads its packets and
        // its samples at moments a little apart: over two seconds of voice that difference is a small part of either.
        const ZVTalkStats first = poll();
        ZVTalkStats last = first;
        while (last.voiceSecondsSent - first.voiceSecondsSent < 2 && !testing::Test::HasFailure()) last = poll();
        const double seconds = last.voiceSecondsSent - first.voiceSecondsSent;
        return std::pair{(last.voicePacketsSent - first.voicePacketsSent) / seconds,
                         std::sqrt((last.voiceEnergySent - first.voiceEnergySent) / seconds)};
    };
    const auto [artistsPackets, artistsLevel] = sentOver(artist);
    const auto [producersPackets, producersLevel] = sentOver(producer);
    EXPECT_NEAR(artistsPackets, 50, 10) << "a packet for each 20 ms";
    EXPECT_NEAR(producersPackets, 50, 10);
    EXPECT_NEAR(artistsLevel, 0.3, 0.06) << "the artist's tone, as spoken";
    EXPECT_LT(producersLevel, 0.3 * 0.6) << "the producer's tone, as processed";
}

// What a connection coded and sent of the voice goes with it: once the producer has left, nothing is said to be sent,
// and the next call counts from nothing, where the counts of the call before stood until the next one had a report.
TEST(TalkSession, ForgetsTheVoiceSentWhenItsConnectionCloses) {
    if (!test::inOwnNamespaces()) return;
    Side producer(ZVTalkRole::producer);
    Side artist(ZVTalkRole::artist);
    const standin::ToneDriver artistsVoice(artist.session.audioDevice(), 600, 0.3F);
    artist.events().signalingConnected(true, {});
    producer.events().signalingConnected(true, {});
    Relay relay{producer, artist};
    ASSERT_TRUE(spinUntil([&] {
        relay();
        artist.clock.advance(1);
        const ZVTalkStats stats = artist.session.stats();
        return stats.voicePacketsSent > 0 && stats.voiceEnergySent > 0 && stats.voiceSecondsSent > 0;
    })) << "the artist's voice, counted as sent";

    artist.events().signalingPeerPresent(false);
    artist.clock.advance(1);
    test::drain();
    const ZVTalkStats after = artist.session.stats();
    EXPECT_EQ(after.voicePacketsSent, 0U);
    EXPECT_EQ(after.voiceEnergySent, 0.0);
    EXPECT_EQ(after.voiceSecondsSent, 0.0);
}

} // namespace
} // namespace zv
