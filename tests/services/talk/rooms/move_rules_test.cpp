// When a move happens, against a network that the test scripts.

#include "services/talk/rooms/late_signaling.h"
#include "services/talk/rooms/move_signaling.h"
#include "support/qt/manual_clock.h"
#include "support/rooms/recording_delegate.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using namespace test;
using Side = ZVRoomMoveSignaling::Side;
using testing::ElementsAre;
using testing::IsEmpty;

struct ScriptedChannel : ZVSessionSignaling {
    void attach(ZVSessionSignalingDelegate& listener, LogLine) override { delegate = &listener; }
    bool open() override {
        calls << "open";
        return true;
    }
    void sendData(const Json&) override { calls << "send"; }
    void requestIceServers() override { calls << "ice"; }
    void bye() override { calls << "bye"; }
    void close() override { calls << "close"; }
    void reset() override { calls << "reset"; }
    void invalidate() override { calls << "invalidate"; }

    ZVSessionSignalingDelegate* delegate = nullptr;
    QStringList calls;
};

struct ScriptedNet : ZVRoomMoveNet {
    Channel makeSignaling() override { return channels.emplace_back(std::make_shared<ScriptedChannel>()); }
    Task<Reserve> createRoom(Channel, QString hub) override {
        calls << "create " + hub;
        creation = {};
        co_return co_await creation;
    }
    void setServer(const Channel&, const QString& hub, const QString& key) override {
        calls << "enter " + hub + " " + key;
    }
    Task<std::set<QString>> survey(QStringList hubs) override {
        calls << "survey " + hubs.join(' ');
        co_return alive;
    }
    Task<> deleteRoom(QString, QString room) override {
        calls << "delete " + room;
        co_return;
    }

    std::vector<std::shared_ptr<ScriptedChannel>> channels;
    std::set<QString> alive;
    Promise<Reserve> creation;
    QStringList calls;
};

class MoveRules : public testing::Test {
protected:
    void start(Side side) {
        const BootstrapList list{.nodes = {{.name = "a", .region = "eu", .hub = "https://a", .priority = 1},
                                           {.name = "b", .region = "eu", .hub = "https://b", .priority = 2},
                                           {.name = "r", .region = "ru", .hub = "https://r", .priority = 0}}};
        move.emplace(ZVRoomMoveSignaling::Options{
            .side = side, .hub = "https://a", .net = net, .list = list, .producerRU = false, .clock = &clock});
        move->onMove = [this](const QString& from, const QString& to) { hooks << from + " > " + to; };
        move->onReserve = [this](const QString& hub, const QString& key) { hooks << "reserve " + hub + " " + key; };
        move->onRoomDead = [this](const QString& hub) { hooks << "dead " + hub; };
        move->onRoomBack = [this](const QString& hub) { hooks << "back " + hub; };
        session.listenTo(*move);
        move->open();
        room(0).signalingConnected(true, {});
        ASSERT_THAT(session.take(), ElementsAre("connected with peer"));
    }

    void startWithReadyReserve() {
        net->alive = {"https://b", "https://r"};
        start(Side::studio);
        EXPECT_THAT(requests(), ElementsAre("survey https://b https://r", "create https://b"));
        net->creation.resolve({"room-b", "key-b"});
        drain();
        room(1).signalingRegion(0, 1);
        room(1).signalingConnected(false, {{.urls = {"turn:b"}}});
        EXPECT_THAT(std::exchange(hooks, {}), ElementsAre("reserve https://b key-b"));
    }

    ZVSessionSignalingDelegate& room(std::size_t index) { return *net->channels.at(index)->delegate; }
    QStringList requests() {
        drain();
        return std::exchange(net->calls, {});
    }

    ManualClock clock;
    std::shared_ptr<ScriptedNet> net = std::make_shared<ScriptedNet>();
    RecordingDelegate session;
    QStringList hooks;
    std::optional<ZVRoomMoveSignaling> move;
};

TEST_F(MoveRules, AQuietLossMovesOnlyWhenTheReserveAloneAnswers) {
    start(Side::artist);
    move->setReserve("https://b", "key");
    room(0).signalingLost(false);
    clock.advance(5);
    room(0).signalingLost(false);
    EXPECT_THAT(requests(), IsEmpty());

    clock.advance(3);
    EXPECT_THAT(requests(), ElementsAre("survey https://a https://b"));
    EXPECT_TRUE(session.log.last().endsWith("своя сеть? жду"));
    net->alive = {"https://a", "https://b"};
    clock.advance(3);
    EXPECT_THAT(requests(), ElementsAre("survey https://a https://b"));

    net->alive = {"https://b"};
    clock.advance(1);
    EXPECT_THAT(requests(), ElementsAre("survey https://a https://b", "enter https://b key"));
    EXPECT_EQ(session.log.last(), "переезд комнаты (R956): a → b: старый hub молчит ≥ 6 с и не отвечает, "
                                  "запасной отвечает; движок не трогаю");
    EXPECT_THAT(session.take(), ElementsAre("lost", "lost"));

    room(0).signalingData({{"from", "old"}});
    room(1).signalingConnected(true, {});
    move->sendData({});
    EXPECT_THAT(session.take(), ElementsAre("connected with peer"));
    EXPECT_THAT(net->channels[0]->calls, ElementsAre("open", "close"));
    EXPECT_THAT(net->channels[1]->calls, ElementsAre("open", "send"));

    move->reset();
    EXPECT_TRUE(move->onPrimary());
    EXPECT_THAT(net->channels[1]->calls, ElementsAre("open", "send", "close", "invalidate"));
}

TEST_F(MoveRules, AReturnCallsTheMoveOffAndAFinalLossMakesItAtOnce) {
    start(Side::artist);
    move->setReserve("https://a", "own");
    move->setReserve("https://b", "");
    EXPECT_FALSE(move->hasReserve());
    move->setReserve("https://b", "key");

    room(0).signalingLost(false);
    clock.advance(5);
    room(0).signalingConnected(true, {});
    clock.advance(60);
    EXPECT_THAT(requests(), IsEmpty());

    room(0).signalingLost(true);
    room(1).signalingLost(true);
    EXPECT_THAT(session.take(), ElementsAre("lost", "connected with peer", "lost", "lost for good"));
    EXPECT_THAT(hooks, ElementsAre("https://a > https://b"));
}

TEST_F(MoveRules, TheStudioFollowsThePerformerAndReusesTheRoomThatComesBack) {
    startWithReadyReserve();
    move->setPrimaryArtistKey("key-a");
    room(0).signalingLost(false);
    room(1).signalingData({{"from", "nobody"}});
    room(1).signalingPeerPresent(true);
    EXPECT_THAT(session.take(), ElementsAre("lost", "lost", "region 0 1", "connected with peer"));
    EXPECT_EQ(session.iceServers.at(0).urls, QStringList{"turn:b"});
    EXPECT_THAT(requests(), ElementsAre("survey https://r"));
    EXPECT_THAT(session.log.last().toStdString(), testing::HasSubstr("второго зарубежного узла нет"));

    room(0).signalingConnected(false, {});
    clock.advance(120);
    EXPECT_THAT(hooks,
                ElementsAre("dead https://a", "https://a > https://b", "back https://a", "reserve https://a key-a"));

    room(1).signalingLost(true);
    EXPECT_THAT(session.take(), ElementsAre("lost")) << "the other room is still there";
    move->markEnding();
    EXPECT_EQ(move->closeReserves().size(), 1u);
    EXPECT_THAT(move->closeReserves(), IsEmpty());
    EXPECT_THAT(requests(), ElementsAre("delete room-b"));
}

TEST_F(MoveRules, TheStudioReplacesALostReserveAtItsPaceAndLeavesNoRoomBehind) {
    startWithReadyReserve();
    room(1).signalingLost(true);
    EXPECT_THAT(requests(), ElementsAre("survey https://b https://r", "create https://b"));
    net->creation.resolve({});
    clock.advance(59);
    EXPECT_THAT(requests(), IsEmpty());
    clock.advance(1);
    EXPECT_THAT(requests(), ElementsAre("survey https://b https://r", "create https://b"));

    move->reset();
    net->creation.resolve({"too-late", "key"});
    EXPECT_THAT(requests(), ElementsAre("delete too-late"));
    EXPECT_THAT(net->channels.back()->calls, ElementsAre("close", "invalidate"));
    EXPECT_THAT(session.take(), IsEmpty());
}

TEST(LateSignaling, ReplaysOnlyAStandingOpenAndKeepsAFailureForTheNext) {
    RecordingDelegate session;
    const auto callsAfterBinding = [&](bool closedAgain) {
        ZVRoomLateSignaling late;
        const auto inner = std::make_shared<ScriptedChannel>();
        session.listenTo(late);
        late.open();
        late.sendData({});
        if (closedAgain) late.close();
        late.bind(inner);
        drain();
        EXPECT_EQ(inner->delegate, &session);
        late.close();
        return inner->calls;
    };
    EXPECT_THAT(callsAfterBinding(false), ElementsAre("open", "close"));
    EXPECT_THAT(callsAfterBinding(true), IsEmpty());

    ZVRoomLateSignaling failed;
    session.listenTo(failed);
    failed.fail(true);
    EXPECT_THAT(session.take(), IsEmpty());
    EXPECT_TRUE(failed.open());
    EXPECT_THAT(session.take(), ElementsAre("lost for good"));
}

} // namespace
} // namespace zv
