#include "runtime/app_info.h"
#include "runtime/user_defaults.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/views/view_host.h"
#include "ui/kit/design/wait_indicator.h"
#include "ui/kit/meters/render.h"
#include "ui/screens/session/artist_view_state.h"
#include "ui/screens/session/performer_screen.h"
#include "ui/screens/session/stage/artist_avatar.h"
#include "ui/screens/session/stage/stage_plate.h"
#include "ui/screens/shots/artist_settings_shots.h"
#include "ui/screens/shots/artist_shots.h"
#include "ui/screens/shots/artist_test_frame.h"
#include "ui/screens/shots/layout_check.h"
#include "ui/screens/shots/shot_clock.h"
#include "ui/screens/shots/shots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace zv::test {
namespace {

using LayoutCheck::Problem;

TEST(Shots, TheScreenShowsWhatTheUserArrangedAndStoresNothing) {
    const PrivateHome home;
    const QString domain = AppInfo::main().defaultsDomain();
    {
        UserDefaults stored(domain);
        stored.set("artist.self.big", true);
        ASSERT_TRUE(stored.synchronize());
    }
    const auto contents = [&] { return readJsonFile(UserDefaults::fileOf(domain)); };
    const auto before = contents();
    const auto scenarios = LayoutCheck::scenarios("Alex", "Nika");
    std::unique_ptr<QWidget> shot(Shots::screen(scenarios.front().model, L10n(ZVLang::en)));
    auto* screen = dynamic_cast<PerformerScreen*>(shot.get());
    for (QObject* child : shot->children())
        if (!screen) screen = dynamic_cast<PerformerScreen*>(child);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->viewState().big());
    screen->viewState().big = false;
    shot.reset();
    EXPECT_EQ(contents(), before);
}

TEST(LayoutCheck, ProblemsNameTheirPlaceAndDropTheFractions) {
    const Problem buttons{ZVLang::ru, "слабая", "низ: кнопки справа", 431.6, 402, {1024, 640}};
    EXPECT_EQ(buttons.description(), "1024×640 · ru · слабая · низ: кнопки справа: нужно 431 pt, есть 402 pt");
    const Problem header{ZVLang::en, "ждём", "шапка", 120.9, 90.0, {1470, 956}};
    EXPECT_EQ(header.description(), "1470×956 · en · ждём · шапка: нужно 120 pt, есть 90 pt");
}

TEST(LayoutCheck, TheScenariosReachTheStatesTheyAreNamedFor) {
    const auto all = LayoutCheck::scenarios("Alex", "Nika");
    ASSERT_EQ(all.size(), 32U);
    EXPECT_EQ(all.front().name, "подключаемся");
    EXPECT_EQ(all.back().name, "мало места, звук");
    const auto named = [&](const QString& name) -> SessionModel& {
        const auto found = std::ranges::find(all, name, &LayoutCheck::Scenario::name);
        EXPECT_NE(found, all.end()) << name.toStdString();
        return *found->model;
    };
    EXPECT_EQ(named("запись").recordingTake(), LayoutCheck::bigTake + 1);
    EXPECT_FALSE(named("сохранён").isRecording());
    EXPECT_EQ(named("долго подключаемся").centerCard(), CenterCard::waiting(Connection::connectingLong));
    EXPECT_EQ(named("сессии нет").centerCard(), CenterCard::lost());
    EXPECT_EQ(named("слабая").headerLink(), HeaderLink::weak);
    EXPECT_TRUE(named("звук, текст").soundOpen());
    EXPECT_TRUE(named("звук, текст").textOpen());
    EXPECT_FALSE(named("микрофон").flag(ParamKey::mic));
    EXPECT_TRUE(named("по кнопке").talkButtonVisible());
    EXPECT_FALSE(named("без цифр").showNumbers());
    EXPECT_EQ(named("мало места").stage(), StageContent::video);
}

// A picture of a state that lasts a while shows it however long the pictures before it took: the saved take's plate,
// which goes 3.5 s after the take, is still there when the machine has been busy for longer.
TEST(LayoutCheck, TheSavedTakesPlateWaitsForItsPictureHoweverLongThatTakes) {
    const auto all = LayoutCheck::scenarios("Alex", "Nika");
    const auto saved = std::ranges::find(all, QString("сохранён"), &LayoutCheck::Scenario::name);
    ASSERT_NE(saved, all.end());
    ASSERT_EQ(saved->model->savedTake(), LayoutCheck::bigTake);
    QTest::qWait(3600);
    EXPECT_EQ(saved->model->savedTake(), LayoutCheck::bigTake);
}

TEST(LayoutCheck, AWindowWithoutRoomBesideTheMicrophoneReportsTheBottomBarOfEveryState) {
    const auto problems = LayoutCheck::run(ZVLang::en, QString("Alex"), {200, 640});
    for (const char* part : {"низ: фейдеры", "низ: кнопки справа"}) {
        EXPECT_EQ(std::ranges::count(problems, QString(part), &Problem::part), 32) << part;
    }
    for (const Problem& problem : problems) EXPECT_GT(problem.need, problem.have + 0.5);
}

TEST(LayoutCheck, EveryPartFitsWithTheSampleNamesAtEverySize) {
    for (const ZVLang lang : kAllLangs) {
        for (const Problem& problem : LayoutCheck::runAll(lang, Shots::names(lang))) {
            ADD_FAILURE() << problem.description().toStdString();
        }
    }
}

TEST(ArtistShots, TheReferenceListNamesEachShotWithItsStateInQueryForm) {
    const auto& shots = ArtistShots::shots();
    ASSERT_EQ(shots.size(), 12U);
    EXPECT_EQ(shots.front().name + ' ' + shots.front().props,
              "normal logic=stop&numbers=true&initDrawer=false&initNotes=false");
    EXPECT_TRUE(shots[2].props.endsWith("state=%7B%22hold%22%3A60%7D"));
    EXPECT_TRUE(shots[3].props.endsWith("state=%7B%22muted%22%3Atrue%7D"));
    EXPECT_EQ(ArtistShots::percentEncoded("a é"), "a%20%C3%A9");
}

TEST(ArtistShots, EachShotScriptsItsOwnSession) {
    const auto& shots = ArtistShots::shots();
    const auto session = [&](const char* name) {
        return ArtistShots::model(*std::ranges::find(shots, QString(name), &ArtistShots::Shot::name), ZVLang::en);
    };
    const auto hold = session("rec-hold");
    EXPECT_EQ(hold.model->recordingTake(), 7);
    EXPECT_TRUE(hold.model->micNeedsHold());
    const auto normal = session("normal");
    EXPECT_FALSE(normal.model->isRecording());
    EXPECT_EQ(normal.model->takesToday(), 6);
    EXPECT_EQ(normal.model->format()->bpm, 123);
    const auto camoff = session("camoff");
    EXPECT_EQ(camoff.model->remoteVideo(), RemoteVideo::off);
    EXPECT_TRUE(camoff.model->cameraOn());
    const auto selfOff = session("selfcam-off");
    EXPECT_EQ(selfOff.model->remoteVideo(), RemoteVideo::live);
    EXPECT_FALSE(selfOff.model->cameraOn());
    const auto weak = session("weak");
    EXPECT_EQ(weak.model->takesToday(), 0);
    EXPECT_EQ(weak.model->headerLink(), HeaderLink::weak);
    EXPECT_FALSE(session("mic-off").model->flag(ParamKey::mic));
    EXPECT_EQ(session("text").model->stage(), StageContent::lyrics);
    const auto notes = session("notes-badge");
    const NoteTab* lyrics = notes.model->notebook->tab(17);
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->name, "Lyrics") << "an English shot has an English notebook";
}

TEST(ArtistShots, ScenarioRecordsBuildTheirState) {
    const auto weak = ArtistShots::t02Model(ArtistShots::t03()[2], ZVLang::en);
    EXPECT_EQ(weak.session.model->recordingTake(), 7);
    EXPECT_EQ(weak.session.model->headerLink(), HeaderLink::weak);
    EXPECT_NEAR(weak.session.clock->now() - ShotClock().now(), 3829 + 20, 0.5);

    const auto swap = ArtistShots::t02Model(ArtistShots::t05()[4], ZVLang::ru);
    EXPECT_TRUE(swap.session.model->videoSwapped());
    EXPECT_FALSE(swap.session.model->isRecording());
    EXPECT_EQ(swap.session.model->producerName(), Shots::names(ZVLang::ru));

    ArtistShots::T02 corner = ArtistShots::t02()[3];
    corner.producer = "Zed";
    const auto cornered = ArtistShots::t02Model(corner, ZVLang::en);
    EXPECT_EQ(cornered.view->corner(), StageCorner::topRight);
    EXPECT_EQ(cornered.session.model->producerName(), "Zed");

    ArtistShots::T02 window{.name = "t13", .t13 = ArtistShots::T13Notepad::window};
    const auto detached = ArtistShots::t02Model(window, ZVLang::en);
    EXPECT_TRUE(detached.session.model->notepadDetached());
    EXPECT_EQ(detached.session.model->noteZoom(), 125);
    EXPECT_EQ(detached.session.model->noteSelected(), 17U);
    EXPECT_FALSE(detached.session.model->textOpen());
    window.t13 = ArtistShots::T13Notepad::marker;
    EXPECT_FALSE(ArtistShots::t02Model(window, ZVLang::en).session.model->notepadDetached());

    EXPECT_EQ(ArtistShots::t13WindowFrame({1280, 800}), QRect(832, 44, 420, 608));
    EXPECT_EQ(ArtistShots::t13WindowFrame({1024, 640}), QRect(636, 44, 360, 448));
}

TEST(ArtistTestFrame, ShowsItsAspectCropAndMirroring) {
    const QImage picture = ArtistTestFrame::picture({1600, 900}, 1);
    EXPECT_DOUBLE_EQ(ArtistTestFrame::gridStep({1600, 900}), 100);
    // A line on the far edge is drawn, and the circle's ring lies 0.35 of the height from the centre.
    EXPECT_GT(qAlpha(picture.pixel(1599, 450)), 0);
    EXPECT_GT(qGray(picture.pixel(800 + 315, 450)), qGray(picture.pixel(800 + 300, 450)) + 40);

    const auto rendered = [](ArtistTestFrame::Mode mode, bool mirrored) {
        auto* frame = new ArtistTestFrame(16.0 / 9, mode, mirrored);
        return *ZVRender::image(*std::unique_ptr<QWidget>(frame), {400, 400}, 1, ZVColor::black);
    };
    using enum ArtistTestFrame::Mode;
    const ZVBitmap fitted = rendered(fit, false);
    EXPECT_TRUE(fitted.matches(200, 10, ZVColor::black)); // bands above and below
    EXPECT_FALSE(rendered(fill, false).matches(200, 10, ZVColor::black));
    // Mirrored, the field colour lies top right.
    const ZVBitmap mirrored = rendered(fill, true);
    EXPECT_LT(qGray(QRgb(mirrored.image().pixel(398, 2))), qGray(QRgb(mirrored.image().pixel(2, 2))));
    const auto brightness = [](const ZVBitmap& bitmap) {
        double sum = 0;
        for (int y = 0; y < bitmap.height(); y += 8)
            for (int x = 0; x < bitmap.width(); x += 8) sum += qGray(bitmap.image().pixel(x, y));
        return sum;
    };
    EXPECT_LT(brightness(rendered(dropBackdrop, false)), brightness(rendered(backdrop, false)));
    EXPECT_LT(brightness(rendered(backdrop, false)), brightness(rendered(fill, false)));
}

TEST(Shots, AWriteReplacesAnEarlierPictureAndAFailedOneIsNoPicture) {
    QTemporaryDir folder;
    const auto& first = ArtistShots::shots().front();
    const std::unique_ptr<QWidget> view(ArtistShots::view(first, ZVLang::en));
    const auto writeOne = [&view](QSize size, double scale, const QString& file) {
        Shots::Writer writer;
        writer.write(*view, size, scale, ZVColor::bg, file);
        return writer.written() == 1;
    };
    const QString file = folder.filePath("a.png");
    ASSERT_TRUE(writeOne({1024, 640}, 2, file));
    EXPECT_EQ(QImage(file).size(), QSize(2048, 1280));
    ASSERT_TRUE(writeOne({1280, 800}, 1, file));
    EXPECT_EQ(QImage(file).size(), QSize(1280, 800));
    EXPECT_FALSE(writeOne({1280, 800}, 1, folder.filePath("none/a.png")));
    // A name taken by a folder fails only when the file is opened; an empty size draws nothing.
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken"));
    EXPECT_FALSE(writeOne({1280, 800}, 1, folder.filePath("taken")));
    EXPECT_FALSE(writeOne({0, 800}, 1, folder.filePath("empty.png")));
    // A link at the name, as another user can plant in a folder open to all, is not followed.
    ASSERT_TRUE(QFile::link(file, folder.filePath("linked.png")));
    EXPECT_FALSE(writeOne({1024, 640}, 2, folder.filePath("linked.png")));
    EXPECT_EQ(QImage(file).size(), QSize(1280, 800));

    // Several handed over at once are written in the order handed.
    Shots::Writer writer;
    writer.write(*view, {1024, 640}, 2, ZVColor::bg, folder.filePath("b.png"));
    writer.write(*view, {1280, 800}, 1, ZVColor::bg, folder.filePath("none/b.png"));
    writer.write(*view, {1280, 800}, 1, ZVColor::bg, folder.filePath("b.png"));
    writer.write(*view, {1280, 800}, 1, ZVColor::bg, folder.filePath("taken"));
    writer.write(*view, {0, 800}, 1, ZVColor::bg, folder.filePath("empty.png"));
    const std::unique_ptr<QWidget> settings(
        ArtistSettingsShots::view(ArtistSettingsShots::shots().front(), ZVLang::en));
    writer.writeNatural(*settings, 660, 1, ZVColor::bg, folder.filePath("c.png"));
    EXPECT_EQ(writer.written(), 3);
    EXPECT_EQ(QImage(folder.filePath("b.png")).size(), QSize(1280, 800));
    EXPECT_EQ(QImage(folder.filePath("c.png")).width(), 660);
}

TEST(ArtistSettingsShots, EachShotSetsUpTheAudioAndTheSessionItNames) {
    using namespace ArtistSettingsShots;
    const auto& all = shots();
    ASSERT_EQ(all.size(), 13U);
    EXPECT_EQ(all[4].refProps(), R"({"tab":"sound","numbers":true,"take":true,"lost":false})");
    EXPECT_EQ(t06Named("refused"), T06::refused);
    EXPECT_EQ(t06Named("Refused"), std::nullopt);

    const auto lost = make(all[5], ZVLang::en);
    EXPECT_EQ(lost->audio->lostDevice(), "Focusrite Scarlett 2i2");
    EXPECT_TRUE(make(all[4], ZVLang::en)->audio->isRecording());
    EXPECT_FALSE(make(all[1], ZVLang::ru)->model->showNumbers());

    const Shot missing{.name = "missing", .tab = ArtistSettingsTab::sound, .r462 = QString("missing")};
    EXPECT_EQ(make(missing, ZVLang::en)->audio->talkMissing(), "Shure MV7");
    const Shot stereo{.name = "stereo", .tab = ArtistSettingsTab::sound, .r462 = QString("stereo-guitar")};
    EXPECT_TRUE(make(stereo, ZVLang::en)->audio->choice->inputStereo);

    const auto pending = make(t05()[2], ZVLang::en);
    EXPECT_EQ(pending->backend->box.size(), 5U);
    EXPECT_TRUE(pending->backend->recording);

    const auto stage = [](T06 which) { return make(t06()[static_cast<std::size_t>(which)], ZVLang::en); };
    const auto applying = stage(T06::applying);
    EXPECT_TRUE(applying->audio->feedback()->waiting()) << "no tick follows the last change";
    const auto failed = stage(T06::failed);
    EXPECT_FALSE(failed->engineRunning) << "the engine is not started again after the device moved";
    EXPECT_TRUE(stage(T06::take)->audio->isRecording());
    EXPECT_FALSE(stage(T06::applied)->audio->feedback()->failed());
}

/// While a take reconnects, the producer's avatar and the spinner under it sit in the middle of the stage, clear of
/// the take's plate even in the smallest window; the drop texts hang below the spinner.
TEST(Shots, ATakeThatReconnectsKeepsTheProducerClearOfThePlate) {
    for (const ZVLang lang : kAllLangs) {
        for (LayoutCheck::Scenario& state : LayoutCheck::scenarios(Shots::names(lang), Shots::performers(lang))) {
            if (state.name != "сессии нет, запись") continue;
            // A broken audio link alone shows the lost card; a producer whose talk dropped out too is waited for.
            state.backend->inject(SessionEvents::TalkPeer{true});
            state.backend->inject(SessionEvents::TalkPeer{false});
            ASSERT_TRUE(state.model->reconnecting() && state.model->isRecording());
            ViewHost host(Shots::screen(state.model, L10n(lang)), QSize(1024, 640));
            settleViews();
            const auto shown = [&host]<typename Widget>(Widget*) {
                for (QWidget* widget : host.findChildren<QWidget*>()) {
                    if (dynamic_cast<Widget*>(widget) && widget->isVisibleTo(&host)) {
                        return QRect(widget->mapTo(&host, QPoint()), widget->size());
                    }
                }
                return QRect();
            };
            const QRect avatar = shown(static_cast<ArtistAvatar*>(nullptr));
            const QRect plate = shown(static_cast<StagePlate*>(nullptr));
            const QRect spinner = shown(static_cast<ZVWaitIndicator*>(nullptr));
            ASSERT_FALSE(avatar.isNull() || plate.isNull() || spinner.isNull());
            EXPECT_FALSE(avatar.intersects(plate)) << rawValue(lang).toStdString();
            // The indicator is centred in its frame of 40 points.
            const int spinnerFrameTop = spinner.top() - (40 - spinner.height()) / 2;
            EXPECT_EQ(spinnerFrameTop - (avatar.y() + avatar.height()), 14) << "the spinner follows the avatar closely";
        }
    }
}

/// The scenario records and the notepad window, which no run mode draws, for a person to look at.
TEST(Shots, ScenarioPicturesForReview) {
    std::vector<ArtistShots::T02> all = ArtistShots::t02();
    for (const auto& list : {ArtistShots::t03(), ArtistShots::t05()}) all.insert(all.end(), list.begin(), list.end());
    all.push_back(ArtistShots::t04("Corvelinus Tamberlyn", "t04-long", ZVScribbleStyle::twoLines));
    QDir().mkpath(QString::fromStdString(artifactPath("shots")));
    Shots::Writer writer;
    int handed = 0;
    for (const ZVLang lang : kAllLangs) {
        for (const auto& scenario : all) {
            const std::unique_ptr<QWidget> view(ArtistShots::t02View(scenario, lang));
            const auto file =
                artifactPath("shots/" + scenario.name.toStdString() + "-" + rawValue(lang).toStdString() + ".png");
            writer.write(*view, {1280, 800}, 1, ZVColor::bg, QString::fromStdString(file));
            ++handed;
        }
        // The layout states with the long name that the layout check measures, at the smallest size.
        const auto states = LayoutCheck::scenarios(LayoutCheck::longName(lang));
        for (std::size_t index = 0; index < states.size(); ++index) {
            const std::unique_ptr<QWidget> view(Shots::screen(states[index].model, L10n(lang)));
            const auto file = artifactPath("shots/long-" + rawValue(lang).toStdString() + "-" +
                                           Shots::numbered(int(index), states[index].name).toStdString());
            writer.write(*view, {1024, 640}, 1, ZVColor::bg, QString::fromStdString(file));
            ++handed;
        }
        for (const auto& list : {ArtistSettingsShots::t05(), ArtistSettingsShots::t06()}) {
            for (const auto& shot : list) {
                const std::unique_ptr<QWidget> view(ArtistSettingsShots::view(shot, lang));
                const auto file = artifactPath("shots/settings-" + shot.name.toStdString() + "-" +
                                               rawValue(lang).toStdString() + ".png");
                writer.write(*view, {660, 700}, 1, ZVColor::bg, QString::fromStdString(file));
                ++handed;
            }
        }
        const ArtistShots::T02 notepad{.name = "t13", .t13 = ArtistShots::T13Notepad::window};
        for (const QSize size : Shots::sizes()) {
            const std::unique_ptr<QWidget> view(ArtistShots::t13WindowView(notepad, lang, size));
            const auto file = artifactPath("shots/t13-window-" + std::to_string(size.width()) + "-" +
                                           rawValue(lang).toStdString() + ".png");
            writer.write(*view, size, 1, ZVColor::bg, QString::fromStdString(file));
            ++handed;
        }
    }
    EXPECT_EQ(writer.written(), handed);
}

} // namespace
} // namespace zv::test
