#include "base/audio/system_audio_devices.h"
#include "engine/device/audio_device.h"
#include "runtime/resources.h"
#include "session/wiring/audio_wiring.h"
#include "standins/producer/producer.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"
#include "support/system/private_pipewire.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace zv {
namespace {

using test::spinUntil;

/// The model over the real engine, linked to the stand-in producer.
struct DirectSession : testing::Test {
    DirectSession() {
        const EngineConfig config{
            .connect = fromUtf8(producer.address()), .simCard = true, .blackBoxDir = fromPath(folder.path())};
        model = SessionModel::make(std::make_shared<EngineBackend>(config));
    }
    void SetUp() override {
        ASSERT_TRUE(spinUntil([this] { return model->linked() && model->producerPresent(); }));
    }
    void TearDown() override { model->leave(); }

    const test::TempFolder folder;
    standin::Producer producer;
    std::shared_ptr<SessionModel> model;
};

TEST_F(DirectSession, EachSideHearsOfTheOthersWrites) {
    ASSERT_TRUE(model->set(ParamKey::music, ParamValue::level(0.25)));
    EXPECT_EQ(model->level(ParamKey::music), 0.8) << "until the engine's echo";
    EXPECT_TRUE(spinUntil([this] {
        return producer.performer().params["music"].level == 0.25 && model->level(ParamKey::music) == 0.25;
    }));

    producer.setParam("music", {.kind = zv_pkind::level, .level = 0.5});
    EXPECT_TRUE(spinUntil([this] { return model->level(ParamKey::music) == 0.5; }));
}

// A WELCOME has the engine forget that a take records, and the producer tells a performer that it welcomes back of a
// take that still does. One that stopped while the performer was away sends no stop that arrives, and its plate goes
// soon after the welcome.
TEST_F(DirectSession, AWelcomeBackShowsTheTakeThatStillRecordsAndNoneThatStoppedMeanwhile) {
    const struct {
        const char* what;
        bool stopsWhileAway;
        double music; ///< Set after the welcome, so that what came before it has been taken.
    } cases[] = {{"stopped while away", true, 0.25}, {"still recording", false, 0.5}};
    std::int64_t take = 0;
    for (const auto& c : cases) {
        producer.startTake(++take);
        ASSERT_TRUE(spinUntil([&] { return model->recordingTake() == take; })) << c.what;
        const int resumed = producer.performer().sessionsResumed;
        const auto links = producer.linkStatus().links;
        producer.set(&standin::ProducerSwitches::welcomes, false);
        producer.cutLink();
        ASSERT_TRUE(spinUntil([&] { return producer.linkStatus().links > links; })) << c.what;
        // Sent while no link is welcomed, it reaches no engine that takes it.
        if (c.stopsWhileAway) producer.stopTake(take);
        producer.set(&standin::ProducerSwitches::welcomes, true);
        ASSERT_TRUE(spinUntil([&] { return producer.performer().sessionsResumed > resumed; })) << c.what;

        producer.setParam("music", {.kind = zv_pkind::level, .level = c.music});
        ASSERT_TRUE(spinUntil([&] { return model->level(ParamKey::music) == c.music; })) << c.what;
        test::spinFor(std::chrono::milliseconds(static_cast<int>(1000 * SessionModel::welcomeTakeSeconds) + 500));
        EXPECT_EQ(model->recordingTake(), c.stopsWhileAway ? std::nullopt : std::optional(take)) << c.what;
        if (!c.stopsWhileAway) producer.stopTake(take);
        EXPECT_TRUE(spinUntil([&] { return !model->isRecording(); })) << c.what;
    }
}

TEST_F(DirectSession, TypingFormatsAndImagesGiveBothSidesTheSameNotebook) {
    const NoteTabID tab = producer.shareNotebookTab("Verse", "one two");
    ASSERT_TRUE(spinUntil([&] { return model->notebook->tab(tab) && model->notebook->tab(tab)->text == "one two"; }));
    model->selectNote(tab);
    model->editNote(QString("one 🎤") + QChar::Null + " two");
    ASSERT_TRUE(spinUntil([&] { return model->notebook->tab(tab)->text == "one 🎤 two"; }));
    model->selectNoteRange({6, 9});
    model->toggleNoteBit(ZVNoteBits::bold);

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QBuffer png;
    picture.save(&png, "PNG");
    model->insertNoteImages({png.data(), png.data()}, 0);
    test::await(model->waitNoteImages());

    const QString expected = QString(2, QChar::ObjectReplacementCharacter) + "one 🎤 two";
    QString theirText;
    ZVNoteFormat theirFormat;
    EXPECT_TRUE(spinUntil([&] {
        producer.withNotebook([&](zv_nt& book) {
            theirText = fromUtf8(zv_nt_text(*zv_nt_find(book, tab)));
            theirFormat = ZVNoteFormat::parse(fromUtf8(zv_nt_fmt(*zv_nt_find(book, tab), false)));
        });
        const NoteTab& ours = *model->notebook->tab(tab);
        return ours.text == theirText && QString(theirText).remove('\n') == expected &&
               ours.format.runs == theirFormat.runs && ours.format.images == theirFormat.images;
    })) << theirText.toStdString();
    EXPECT_EQ(theirFormat.images.size(), 2U);
    EXPECT_EQ(std::ranges::count(theirFormat.runs, ZVNoteBits::bold, &ZVNoteRun::bits), 1);
}

TEST(AudioWiring, TheEngineFollowsAnUnpluggedOutputAndItsReturnButNeverDuringATake) {
    const test::NullDevice chosen{.uid = "chosen"};
    test::PrivatePipeWire pipeWire({chosen, {.uid = "spare"}});
    pipeWire.setDefaultOutput("spare");
    const test::TempFolder folder;
    UserDefaults defaults;
    PerformerAudio audio(std::make_shared<ZVCoreAudioDevices>(), defaults);
    ASSERT_TRUE(audio.setDevice("chosen"));

    const auto engine = std::make_shared<EngineBackend>(
        AudioWiring::configured({.blackBoxDir = fromPath(folder.path())}, audio.resolved(), audio.choice(), {}));
    engine->offMain = true;
    AudioWiring::bind(audio, engine, {});
    const auto runsOn = [&](const char* uid) {
        return spinUntil([&] {
            return engine->audioNow() && engine->audioNow()->outUID == uid && engine->rawSnapshot()->io_cycles > 0;
        });
    };
    engine->start();
    ASSERT_TRUE(runsOn("chosen"));
    const int appliesAtStart = audio.applies();
    audio.setInGain(6);
    EXPECT_TRUE(spinUntil([&] { return engine->rawSnapshot()->in_gain_db == 6; }));
    EXPECT_EQ(audio.applies(), appliesAtStart);

    pipeWire.unplug("chosen");
    ASSERT_TRUE(runsOn("spare"));
    EXPECT_EQ(audio.lostDevice(), "chosen");

    audio.setRecording(true);
    const int appliesBeforeTake = audio.applies();
    pipeWire.plug(chosen);
    ASSERT_TRUE(spinUntil([&] { return audio.pending(); }));
    EXPECT_EQ(engine->audioNow()->outUID, "spare");
    audio.setRecording(false);
    ASSERT_TRUE(runsOn("chosen"));
    EXPECT_EQ(audio.applies(), appliesBeforeTake + 1);
    EXPECT_EQ(engine->config().inGainDB, 6);
    engine->stop(true);
}

// A start whose device goes before its card opens waits for it, and the performer's audio takes it for a running
// engine that lost its device: the loss in the banner while there is nowhere else to go, a move to a device that
// arrives, and back to the chosen one when it returns.
TEST(AudioWiring, AStartWhoseDeviceGoesShowsTheLossAndMovesWhereItCan) {
    const test::NullDevice chosen{.uid = "chosen"};
    const test::NullDevice spare{.uid = "spare"};
    test::PrivatePipeWire pipeWire({chosen});
    const test::TempFolder folder;
    UserDefaults defaults;
    PerformerAudio audio(std::make_shared<ZVCoreAudioDevices>(), defaults);
    ASSERT_TRUE(audio.setDevice("chosen"));
    std::atomic<bool> unplugNext{true};
    const auto engine = std::make_shared<EngineBackend>(
        AudioWiring::configured({.blackBoxDir = fromPath(folder.path())}, audio.resolved(), audio.choice(), {}),
        EngineBackendOptions{.beforeCard = [&] {
            if (!unplugNext.exchange(false)) return;
            pipeWire.unplug(chosen.uid);
            EXPECT_TRUE(test::waitUntil([&] { return !zv_audio_find(chosen.uid); }));
        }});
    engine->offMain = true;
    AudioWiring::bind(audio, engine, {});
    const auto runsOn = [&](const test::NullDevice& device) {
        return spinUntil([&] { return engine->audioNow() && engine->audioNow()->outUID == fromUtf8(device.uid); });
    };

    engine->start();
    EXPECT_TRUE(spinUntil(
        [&] { return audio.banner() == PerformerAudio::Banner{PerformerAudio::Banner::Kind::lost, "chosen"}; }));
    EXPECT_TRUE(engine->starting());
    pipeWire.plug(spare);
    ASSERT_TRUE(runsOn(spare));
    EXPECT_FALSE(audio.banner());
    pipeWire.plug(chosen);
    EXPECT_TRUE(runsOn(chosen));
    engine->stop(true);
}

} // namespace
} // namespace zv
