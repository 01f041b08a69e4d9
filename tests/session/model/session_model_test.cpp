#include "session/model/scripted_session.h"

#include <cmath>

namespace zv::test {
namespace {

namespace Event = SessionEvents;
namespace Command = PerformerCommands;
using SessionState = ScriptedSession;

/// Reports nothing by itself, as the engine does between two polls.
struct SilentBackend : SessionBackend {
    void attach(Sink given) override { sink = std::move(given); }
    void send(const PerformerCommand& command) override {
        if (std::holds_alternative<Command::Leave>(command)) sink(Event::Linked{false});
    }
    Sink sink;
};

TEST_F(SessionState, TakesWhatIsReportedWhileJoiningAndNothingOnceItIsGone) {
    EXPECT_EQ(sent(), Commands{Command::Join{}});
    EXPECT_EQ(model->myName(), "Nika");
    backend->inject(Event::TalkName{"Sasha"});
    backend->inject(Event::Session{"Studio"});
    EXPECT_EQ(model->producerName(), "Sasha");
    backend->inject(Event::TalkName{""});
    EXPECT_EQ(model->producerName(), "Studio");

    connectAudio();
    model.reset();
    backend->weakLink(true);
    backend->receiveBlobLine("blob.daw playing -");
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(SessionState, ObserversFollowDerivedValuesAndSleepThroughTicks) {
    std::vector<HeaderLink> seen;
    const Observation header([&] { seen.push_back(model->headerLink()); });
    connectAudio();
    clock.advance(5);
    EXPECT_EQ(seen, (std::vector{HeaderLink::connecting, HeaderLink::ok}));
}

TEST_F(SessionState, RefusesParameterWritesThatDoNotFitTheTable) {
    sent();
    const std::pair<const char*, ParamValue> unfit[] = {{"nope", ParamValue::flag(true)},
                                                        {"music", ParamValue::level(NAN)},
                                                        {"music", ParamValue::flag(true)},
                                                        {"hear", ParamValue::choice("Hear_ptt")}};
    for (const auto& [key, value] : unfit) {
        EXPECT_FALSE(model->set(key, value)) << key;
        backend->producerSet(key, value);
    }
    EXPECT_FALSE(model->set("scene", ParamValue::choice("lyrics")));
    backend->producerSet("mic", ParamValue::flag(false));
    EXPECT_EQ(model->rejected(), 5);
    EXPECT_TRUE(model->flag("mic"));

    model->set("music", ParamValue::level(1.4));
    EXPECT_EQ(sent(), (Commands{Command::SetParam{"music", ParamValue::level(1)}}));
    backend->producerSet("pan_music", ParamValue::integer(99));
    EXPECT_EQ(model->pan("music"), 63);
}

TEST_F(SessionState, AWriteShowsOnlyOnItsEcho) {
    const auto silent = std::make_shared<SilentBackend>();
    model = SessionModel::make(silent, ParamTable::standard(), clock);
    EXPECT_TRUE(model->set("music", ParamValue::level(0.2)));
    EXPECT_EQ(model->level("music"), 0.8);
    silent->sink(Event::Param{"music", ParamValue::level(0.2), Party::performer, clock.now()});
    EXPECT_EQ(model->level("music"), 0.2);
}

TEST_F(SessionState, ProducersLevelWaitsUntilThePerformerHasLetGo) {
    model->set("music", ParamValue::level(0.2));
    clock.advance(0.5);
    backend->producerSet("music", ParamValue::level(0.6));
    backend->producerSet("voice", ParamValue::level(0.1));
    EXPECT_EQ(model->level("voice"), 0.1);
    expectAfter(0.5, [&] { return model->level("music") == 0.6; });
    EXPECT_TRUE(model->cueChangedByProducer("music"));
}

TEST_F(SessionState, AHeldLevelNeverOverwritesANewerOne) {
    model->set("music", ParamValue::level(0.2));
    clock.advance(0.9);
    backend->producerSet("music", ParamValue::level(0.6));
    clock.advance(0.15);
    backend->producerSet("music", ParamValue::level(0.7));
    clock.advance(1);
    EXPECT_EQ(model->level("music"), 0.7);
}

TEST_F(SessionState, CueMixMutesTheClickByItsOwnSwitchAndSilencesWhatIsNotSoloed) {
    backend->producerSet("mute_click", ParamValue::flag(true));
    model->setCueMute("click", true);
    EXPECT_FALSE(model->flag("click_on"));
    model->setCueMute("click", false);
    EXPECT_FALSE(model->cueSilent("click"));

    model->setCueSolo("voice", true);
    EXPECT_TRUE(model->cueSilent("click"));
    EXPECT_FALSE(model->cueSilent("voice"));
    model->setCueDB("voice", -12);
    EXPECT_NEAR(model->cueDB("voice"), -12, 1e-9);
}

TEST_F(SessionState, DuringATakeOnlyAFullHoldSwitchesTheMicrophoneOff) {
    const auto release = [&] {
        model->micPressEnded();
        model->micTap();
    };
    backend->startRecording();
    model->micPressBegan();
    clock.advance(0.5);
    EXPECT_EQ(model->micHoldFraction(clock.now()), 0.5);
    release();
    expectAfter(2, [&] { return !model->micHoldNotice(); });
    EXPECT_TRUE(model->flag("mic"));

    model->micPressBegan();
    expectAfter(1, [&] { return !model->flag("mic"); });
    release();
    EXPECT_EQ(model->stageLine(), StageLine::micOff);
    EXPECT_FALSE(model->micHoldNotice());

    model->micPressBegan();
    release();
    EXPECT_TRUE(model->flag("mic"));
}

TEST_F(SessionState, TalkNeedsPushToTalkAndEndsWhenThatGoes) {
    sent();
    model->talkLatch();
    EXPECT_FALSE(model->talkLatched());
    backend->producerSet("hear", ParamValue::choice(HearMode::ptt));
    model->talkLatch();
    EXPECT_TRUE(model->talkLatched());
    backend->producerSet("hear", ParamValue::choice(HearMode::always));
    EXPECT_FALSE(model->talkLatched());
    model->talkEnded();
    EXPECT_EQ(sent(), (Commands{Command::TalkHold{true}, Command::TalkHold{false}}));
}

TEST_F(SessionState, NewLyricsRaiseTheBadgeOnlyWhileHidden) {
    connectAudio();
    backend->giveLyrics(FakeBackend::sampleLyrics());
    EXPECT_EQ(model->stage(), StageContent::lyrics);
    model->setTextOpen(false);
    backend->inject(Event::Lyrics{FakeBackend::sampleLyrics()});
    EXPECT_EQ(model->stage(), StageContent::video);
    EXPECT_FALSE(model->lyricsBadge());
    backend->inject(Event::Lyrics{Lyrics{"Chorus"}});
    EXPECT_TRUE(model->lyricsBadge());
    backend->producerSet("scene", ParamValue::choice("lyrics"));
    EXPECT_TRUE(model->textOpen());
    EXPECT_FALSE(model->lyricsBadge());
}

TEST_F(SessionState, NoCheckCodeShowsAfterAKeyMismatch) {
    model->hasRoomKey = true;
    connectAudio();
    backend->inject(Event::Seal{SealState::secured(1234)});
    EXPECT_TRUE(model->keySecured());
    EXPECT_EQ(model->verifyCode(), 1234);
    backend->inject(Event::Seal{{SealState::Kind::mismatch}});
    backend->inject(Event::Seal{SealState::secured(1234)});
    EXPECT_FALSE(model->keySecured());
    EXPECT_FALSE(model->verifyCode());
}

TEST_F(SessionState, LeavesOnceAndThenRefusesWritesButStillListens) {
    backend->producerSet("hear", ParamValue::choice(HearMode::ptt));
    model->talkBegan();
    sent();
    model->leave();
    model->endByRoom();
    model->micTap();
    model->talkBegan();
    model->toggleCamera();
    EXPECT_EQ(sent(), (Commands{Command::TalkHold{false}, Command::Leave{}}));
    EXPECT_TRUE(model->leftByButton());
    backend->inject(Event::TakeFill{1, TakeFillState::wait, 50});
    EXPECT_EQ(model->banner(), Banner::uploading(1, 50));
}

TEST_F(SessionState, ADemonstrationTurnsTheCameraOnOnlyWhereTheComputerHasOne) {
    for (const bool found : {false, true}) {
        backend->camerasFound = [found] { return found; };
        model->toggleCamera();
        EXPECT_EQ(model->cameraFound(), found);
        EXPECT_EQ(model->cameraOn(), found) << found;
    }
}

TEST_F(SessionState, LeavingEndsTheGuardsSessionThoughTheBackendReportsOnItsWayOut) {
    const auto silent = std::make_shared<SilentBackend>();
    model = SessionModel::make(silent, ParamTable::standard(), clock);
    silent->sink(Event::TalkPeer{true});
    EXPECT_TRUE(model->awdl()->policy().session);
    model->leave();
    EXPECT_FALSE(model->awdl()->policy().session);
}

TEST_F(SessionState, WithoutATalkLinkABrokenAudioLinkIsConnectingAgainNotALostProducer) {
    backend->producerJoin();
    backend->linkUp(true);
    backend->linkUp(false);
    EXPECT_FALSE(model->peerLost());
    EXPECT_EQ(model->headerLink(), HeaderLink::connecting);
    EXPECT_FALSE(model->drop());
}

TEST_F(SessionState, DawTransportGoesWithTheLinkAndTheRestWithTheSession) {
    connectAudio();
    backend->receiveBlobLine(ZVDawStateLine::line(ZVDawState(ZVDawTransport::playing, "Song", false)));
    backend->receiveBlobLine("blob.daw nonsense");
    EXPECT_EQ(model->dawBad(), 1);
    EXPECT_EQ(model->dawTransport(), ZVDawTransport::playing);
    EXPECT_FALSE(model->shownFormat());
    backend->linkUp(false);
    EXPECT_FALSE(model->dawTransport());
    EXPECT_EQ(model->dawProject(), "Song");
    model->leave();
    EXPECT_FALSE(model->dawProject());
}

TEST_F(SessionState, KnobAndEqGainShowWhicheverChangedLast) {
    model->setFx("eq_lo_g", 0.2);
    clock.advance(1);
    model->setFx("low", 0.9);
    EXPECT_EQ(model->fxValues().at("eq_lo_g"), 0.9);
    model->setFx("eq_lo_g", 0.3);
    EXPECT_EQ(model->fxValues().at("low"), 0.3);
    model->setFx("dl_type", 2.6);
    EXPECT_EQ(model->choice("dl_type"), "pingpong");
    EXPECT_EQ(model->fxValues().at("dl_type"), 3);
}

TEST_F(SessionState, PreferencesCarryOverAndOwnEffectDefaultsApplyAtTheFirstLinkOnly) {
    int profileChanges = 0;
    model->onProfileChange = [&] { ++profileChanges; };
    model->metersPre = false;
    EXPECT_EQ(profileChanges, 0);
    model->showNumbers = false;
    model->showNumbers = false;
    model->quickHelp = true;
    model->noteZoom = 130;
    model->setFx("reverb", 0.9);
    model->presets().setDefault({"reverb"});
    EXPECT_EQ(profileChanges, 3);

    model = SessionModel::make(backend, ParamTable::standard(), clock, &prefs);
    EXPECT_FALSE(model->showNumbers());
    EXPECT_TRUE(model->quickHelp());
    EXPECT_EQ(model->noteZoom(), 130);
    EXPECT_EQ(model->level("reverb"), 0.3);
    backend->linkUp(true);
    EXPECT_EQ(model->level("reverb"), 0.9);
    model->setFx("reverb", 0.1);
    backend->linkUp(false);
    backend->linkUp(true);
    EXPECT_EQ(model->level("reverb"), 0.1);
}

TEST_F(SessionState, ClearsOnlyConfirmedTakesAndNeverDuringOne) {
    backend->fillBox({{10}, {20}, {30}});
    EXPECT_FALSE(model->clearStorage());
    backend->confirmBox(3);
    backend->confirmBox(1);
    EXPECT_EQ(model->storage(), (BlackBoxStorage{60, 20, 2}));
    backend->startRecording();
    EXPECT_FALSE(model->clearStorage());
    backend->producerLeave();
    EXPECT_TRUE(model->clearStorage());
    EXPECT_EQ(model->storage(), (BlackBoxStorage{40, 0, 2}));
}

TEST_F(SessionState, DemoMetersMoveAndFollowTheMicrophoneSwitch) {
    EXPECT_FALSE(model->meters());
    backend->demo = true;
    const MeterFrame before = model->meters().value();
    clock.advance(0.3);
    model->toggleMic();
    const MeterFrame after = model->meters().value();
    EXPECT_NE(after.micPre, before.micPre);
    EXPECT_GE(after.simpleDB(), -30);
    EXPECT_EQ(after.mic.left.holdDB, MeterLevel::floorDB);
}

} // namespace
} // namespace zv::test
