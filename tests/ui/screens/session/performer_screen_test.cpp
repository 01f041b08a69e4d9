#include "support/basics/build_paths.h"
#include "support/qt/spin.h"
#include "ui/kit/chrome/quick_help.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/meters/redraw.h"
#include "ui/screens/session/bottom/artist_bottom_bar.h"
#include "ui/screens/session/bottom/bottom_buttons.h"
#include "ui/screens/session/bottom/bottom_faders.h"
#include "ui/screens/session/bottom/bottom_status.h"
#include "ui/screens/session/bottom/mic_hero_button.h"
#include "ui/screens/session/demo_session.h"
#include "ui/screens/session/stage/artist_stage.h"
#include "ui/screens/session/support/small_controls.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace zv::test {
namespace {

TEST(MicHeroButton, DuringATakeOnlyAHoldClosesTheMicrophone) {
    DemoSession s;
    s.backend->producerJoin();
    s.open();
    auto* button = s.shown<MicHeroButton>();
    const auto pressFor = [&](double seconds) {
        s.pointer.wait(1000).moveTo(button).press();
        s.wait(seconds);
        s.pointer.release();
        return s.model->flag(ParamKey::mic);
    };
    s.backend->startRecording();
    EXPECT_TRUE(pressFor(0.4));
    EXPECT_TRUE(s.shown<ZVQuickHelpCard>(s.host.get()));
    EXPECT_EQ(helpOf(button), "");
    EXPECT_FALSE(pressFor(1.1));
    EXPECT_TRUE(s.shown("Tarvin can’t hear you"));
    EXPECT_TRUE(pressFor(0.1));
}

TEST(TalkButton, TalksWhileHeldAndStopsWhenItsScreenGoes) {
    DemoSession s;
    s.open();
    EXPECT_FALSE(s.shown<TalkButton>());
    s.model->set(ParamKey::hear, ParamValue::choice(HearMode::ptt));
    s.pointer.moveTo(s.shown<TalkButton>()).press();
    EXPECT_TRUE(s.model->talkHeld());
    s.pointer.release();
    EXPECT_FALSE(s.model->talkHeld());
    s.pointer.wait(1000).press();
    delete s.screen;
    EXPECT_FALSE(s.model->talkHeld());
    s.pointer.release();
}

TEST(BottomFaders, WriteTheSharedLevelsAndMarkTheProducersChanges) {
    DemoSession s;
    s.open({1024, 640});
    auto* faders = s.shown<BottomFaders>();
    EXPECT_EQ(faders->height(), 115);
    EXPECT_FALSE(s.shown<ProducerDot>(faders));
    s.backend->producerSet(ParamKey::music, ParamValue::level(0.3));
    EXPECT_TRUE(s.shown<ProducerDot>(faders));
    s.pointer.moveTo(s.shown(s.t(K::ax_level_playback))).press(Qt::AltModifier).release();
    EXPECT_DOUBLE_EQ(s.model->level(ParamKey::music), 0.8);
    EXPECT_FALSE(s.shown<ProducerDot>(faders));
}

TEST(BottomButtons, DropTheirTitlesTogetherWhenTheRowDoesNotFit) {
    DemoSession s;
    Observable<std::optional<int>> room;
    auto* buttons = new BottomButtons(*s.model, s.t, room, false);
    const ViewHost host(buttons);
    const int titled = buttons->sizeHint().width();
    room = titled;
    settleViews();
    EXPECT_EQ(buttons->sizeHint().width(), titled);
    room = titled - 1;
    settleViews();
    EXPECT_EQ(buttons->sizeHint().width(), 4 * 44 + 4 * 10 + 1);
}

/// The geometry of each visible view of `kinds` among the children of `parent`, in `parent`'s coordinates.
template <typename... Kinds>
std::vector<std::pair<std::string, QRect>> placesIn(const QWidget* parent) {
    std::vector<std::pair<std::string, QRect>> places;
    for (const QWidget* view : parent->findChildren<QWidget*>()) {
        if (!view->isVisible() || !(dynamic_cast<const Kinds*>(view) || ...)) continue;
        places.emplace_back(typeid(*view).name(), QRect(view->mapTo(parent, QPoint(0, 0)), view->size()));
    }
    return places;
}

// A small screen at a large scale gives the window no more than the screen's width: 1366 pixels at 1.5 are 911
// points, 1280 at 1.5 are 853, 1024 at 1.5 are 683, and a window there, under its title and its menu, keeps 357
// points of 600 pixels for the session. Whatever the width, the status line stays, and with it the
// talk button while hearing is push-to-talk, and it can be held.
TEST(PerformerScreen, OnASmallScaledScreenLaysNoPartOfTheBarsOverAnother) {
    const QSize windows[] = {{1024, 640}, {1000, 600}, {999, 600}, {911, 512}, {853, 533}, {683, 357}};
    for (const ZVLang lang : kAllLangs) {
        for (const bool ptt : {false, true}) {
            for (const QSize window : windows) {
                DemoSession s("Tarvin Oke");
                s.joinWithVideo();
                // Closed, the microphone shows the longest status, the hint under it; open, the talk button can be
                // held.
                if (ptt) {
                    s.model->set(ParamKey::hear, ParamValue::choice(HearMode::ptt));
                } else {
                    s.model->toggleMic();
                }
                s.screen = s.makeScreen(L10n(lang));
                s.host = std::make_unique<ViewHost>(s.screen, window);
                const std::string name =
                    rawValue(lang).toStdString() + (ptt ? ".ptt." : ".") + std::to_string(window.width());
                s.host->picture().save(QString::fromStdString(artifactPath("session/narrow-bar." + name + ".png")));
                auto* bar = s.shown<ArtistBottomBar>();
                ASSERT_TRUE(bar) << name;
                EXPECT_TRUE(s.screen->rect().contains(QRect(bar->mapTo(s.screen, QPoint(0, 0)), bar->size()))) << name;
                auto* status = s.shown<BottomStatus>(bar);
                ASSERT_TRUE(status) << name;
                const auto parts = placesIn<BottomFaders, BottomStatus, MicHeroButton, BottomButtons>(bar);
                for (std::size_t one = 0; one < parts.size(); ++one) {
                    EXPECT_TRUE(bar->rect().contains(parts[one].second)) << name << ": " << parts[one].first;
                    for (std::size_t other = 0; other < one; ++other)
                        EXPECT_FALSE(parts[one].second.intersects(parts[other].second))
                            << name << ": " << parts[one].first << " over " << parts[other].first;
                }
                // Within the status line and the faders, each of their parts lies whole inside them.
                const std::vector<const QWidget*> groups{status, s.shown<BottomFaders>(bar)};
                for (const QWidget* group : groups) {
                    for (const QWidget* view : group->findChildren<QWidget*>()) {
                        if (!view->isVisible() || view->size().isEmpty()) continue;
                        EXPECT_TRUE(group->rect().contains(QRect(view->mapTo(group, QPoint(0, 0)), view->size())))
                            << name << ": " << typeid(*view).name() << " of " << typeid(*group).name();
                    }
                }
                // A text cut short gives its whole in its tooltip.
                for (const TextView* text : status->findChildren<TextView*>()) {
                    if (text->isVisible() && text->isTruncated()) EXPECT_EQ(helpOf(text), text->text()) << name;
                }
                auto* talk = s.shown<TalkButton>(status);
                EXPECT_EQ(talk != nullptr, ptt) << name;
                if (!talk) continue;
                EXPECT_GE(talk->width(), talk->sizeHint().width()) << name;
                s.pointer.moveTo(talk).press();
                EXPECT_TRUE(s.model->talkHeld()) << name;
                s.pointer.release();
                EXPECT_FALSE(s.model->talkHeld()) << name;
            }
        }
    }
}

// On a laptop's 1366 points the status line of push-to-talk hearing is a little wider than its 240: it breaks into
// two lines of even length, where its last word stood alone, and stays whole over the talk button.
TEST(PerformerScreen, BreaksAStatusWiderThanItsLineIntoEvenLines) {
    for (const ZVLang lang : kAllLangs) {
        for (const bool ptt : {false, true}) {
            DemoSession s("Anna Berg");
            s.joinWithVideo();
            if (ptt) s.model->set(ParamKey::hear, ParamValue::choice(HearMode::ptt));
            s.screen = s.makeScreen(L10n(lang));
            s.host = std::make_unique<ViewHost>(s.screen, QSize(1366, 700));
            const std::string name = rawValue(lang).toStdString() + (ptt ? ".ptt" : ".on");
            s.host->picture().save(QString::fromStdString(artifactPath("session/laptop-bar." + name + ".png")));
            auto* status = s.shown<BottomStatus>(s.shown<ArtistBottomBar>());
            ASSERT_TRUE(status) << name;
            const auto texts = status->findChildren<WrappingText*>();
            const auto line = std::ranges::find_if(
                texts, [](const WrappingText* text) { return text->isVisible() && text->text().startsWith("Anna "); });
            ASSERT_NE(line, texts.end()) << name;
            const QString sentence = (*line)->text();
            const QStringList lines = (*line)->lines();
            EXPECT_FALSE((*line)->isTruncated()) << name;
            EXPECT_EQ(lines.join(' '), sentence) << name;
            EXPECT_TRUE(status->rect().contains(QRect((*line)->mapTo(status, QPoint(0, 0)), (*line)->size()))) << name;
            if (lines.size() > 1) EXPECT_TRUE(lines.back().contains(' ')) << name << ": " << lines.back().toStdString();
        }
    }
}

// Between 1000 and 1100 points the status line has its least width, 120, and the hint of a closed microphone wraps
// under it: in Russian its last word, "услышит", stood alone on a third line.
TEST(PerformerScreen, BreaksTheClosedMicrophonesHintIntoEvenLines) {
    for (const ZVLang lang : kAllLangs) {
        for (const QString& producer : {QString("Tarvin Oke"), QString("Анна Берг")}) {
            for (const int width : {1000, 1024, 1100}) {
                DemoSession s(producer);
                s.joinWithVideo();
                s.model->toggleMic();
                s.screen = s.makeScreen(L10n(lang));
                s.host = std::make_unique<ViewHost>(s.screen, QSize(width, 640));
                const std::string name = rawValue(lang).toStdString() + "." +
                                         producer.section(' ', 0, 0).toStdString() + "." + std::to_string(width);
                s.host->picture().save(QString::fromStdString(artifactPath("session/hint." + name + ".png")));
                auto* status = s.shown<BottomStatus>(s.shown<ArtistBottomBar>());
                ASSERT_TRUE(status) << name;
                const QString hint = L10n(lang).named(producer.section(' ', 0, 0))(K::mic_hint_off);
                const auto texts = status->findChildren<WrappingText*>();
                const auto shown = std::ranges::find_if(
                    texts, [&](const WrappingText* text) { return text->isVisible() && text->text() == hint; });
                ASSERT_NE(shown, texts.end()) << name;
                const QStringList lines = (*shown)->lines();
                EXPECT_FALSE((*shown)->isTruncated()) << name;
                EXPECT_EQ(lines.join(' '), hint) << name;
                if (lines.size() > 1)
                    EXPECT_TRUE(lines.back().contains(' ')) << name << ": " << lines.back().toStdString();
            }
        }
    }
}

TEST(PerformerScreen, FollowsTheProducersNameAndShowsItLiterally) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    s.backend->inject(SessionEvents::TalkName{"<b>x</b> y"});
    EXPECT_EQ(s.shown<ProducerTag>()->accessibleName(), "<b>x</b> y");
    EXPECT_TRUE(s.shown("<b>x</b> can hear you"));
}

/// Whether a visible view's accessible name holds the text.
bool showsSome(const DemoSession& s, const QString& text) {
    settleViews();
    const QList<QWidget*> views = s.screen->findChildren<QWidget*>();
    return std::ranges::any_of(
        views, [&](const QWidget* view) { return view->isVisible() && view->accessibleName().contains(text); });
}

// The window says that the producer hears an open microphone only while their side is there, and a link that the hub
// refused for good, or an engine that would not start for want of disk space, is said on the stage as in the header,
// not as a connection that is still tried.
TEST(PerformerScreen, SaysThatTheProducerHearsOnlyWhileTheirSideIsThere) {
    DemoSession linked;
    linked.open();
    EXPECT_TRUE(showsSome(linked, "Waiting for Tarvin"));
    EXPECT_FALSE(showsSome(linked, "can hear you"));
    linked.backend->producerJoin();
    EXPECT_TRUE(linked.shown("Tarvin can hear you"));

    DemoSession refused("Tarvin Oke", false);
    refused.open();
    refused.backend->inject(SessionEvents::Talk{TalkStatus{.hubRefused = true}});
    refused.wait(20);
    EXPECT_TRUE(refused.model->linkRefused());
    EXPECT_TRUE(showsSome(refused, "This invite link no longer works"));
    EXPECT_FALSE(showsSome(refused, "No answer from the studio"));
    EXPECT_FALSE(showsSome(refused, "can hear you"));

    DemoSession noRoom("Tarvin Oke", false);
    noRoom.open();
    noRoom.backend->inject(SessionEvents::NoRoomToRecord{2.0});
    noRoom.wait(20);
    EXPECT_TRUE(showsSome(noRoom, "Nothing is recorded, and nobody hears you, Free up 2 GB on the system disk"));
    EXPECT_FALSE(showsSome(noRoom, "No answer from the studio"));
    EXPECT_FALSE(showsSome(noRoom, "can hear you"));
    // Once the engine runs, the card says again how long the studio has been tried, as it would have said all along.
    noRoom.backend->inject(SessionEvents::NoRoomToRecord{});
    EXPECT_FALSE(showsSome(noRoom, "Nothing is recorded"));
    EXPECT_TRUE(showsSome(noRoom, "No answer from the studio"));

    // A direct session has no talk link: once its audio link breaks, nobody hears, and the engine's reports of a weak
    // link are no grade of a link that is down.
    DemoSession direct;
    direct.open();
    direct.backend->producerJoin();
    direct.backend->linkUp(false);
    for (int report = 0; report < 10; ++report) {
        direct.backend->weakLink(true);
        direct.wait(2);
    }
    ASSERT_TRUE(showsSome(direct, "No answer from the studio"));
    EXPECT_EQ(direct.model->headerLink(), HeaderLink::connectingLong);
    EXPECT_FALSE(showsSome(direct, "can hear you"));
}

// A direct session's producer whose side froze has not left it: the header connects again, and with no link to carry
// it, the open microphone's line says in amber that the producer can't hear it, rather than nothing, until the link is
// up again.
TEST(PerformerScreen, SaysThatTheProducerCannotHearWhileNoLinkCarriesTheMicrophone) {
    for (const ZVLang lang : kAllLangs) {
        for (const char* hear : {HearMode::always, HearMode::ptt}) {
            DemoSession s;
            const L10n t(lang, "Tarvin Oke");
            s.screen = s.makeScreen(t);
            s.host = std::make_unique<ViewHost>(s.screen, QSize(1280, 800));
            s.backend->producerJoin();
            s.model->set(ParamKey::hear, ParamValue::choice(hear));
            const QString heard = t.named("Tarvin")(hear == HearMode::ptt ? K::mic_state_ptt : K::mic_state_on);
            const QString unheard = t.named("Tarvin")(K::mic_state_off);
            const auto ink = [&](const QString& line) {
                const auto* view = dynamic_cast<const TextView*>(s.shown(line));
                return view ? std::optional(view->color()) : std::nullopt;
            };
            ASSERT_EQ(ink(heard), ZVVantrell::text) << hear;

            s.backend->linkUp(false);
            ASSERT_EQ(s.model->headerLink(), HeaderLink::connecting) << hear;
            ASSERT_FALSE(s.model->peerLost()) << hear;
            EXPECT_EQ(ink(unheard), ZVVantrell::amber) << hear;
            EXPECT_FALSE(ink(heard)) << hear;
            s.host->picture().save(QString::fromStdString(
                artifactPath("session/no-link." + rawValue(lang).toStdString() + "." + hear + ".png")));
            s.wait(20);
            ASSERT_EQ(s.model->headerLink(), HeaderLink::connectingLong) << hear;
            EXPECT_EQ(ink(unheard), ZVVantrell::amber) << hear;

            s.backend->linkUp(true);
            EXPECT_EQ(ink(heard), ZVVantrell::text) << hear;
            EXPECT_FALSE(ink(unheard)) << hear;
        }
    }
}

TEST(PerformerScreen, MovingMetersRefreshNoOtherView) {
    DemoSession s;
    s.joinWithVideo();
    s.model->soundOpen = true;
    s.open();
    ZVRedraw::counts.emplace();
    for (int frame = 0; frame < 20; ++frame) {
        s.hub->apply(FakeBackend::sampleFrame(-40 + frame, -20, false, false), frame / 30.0, false);
        settleViews();
    }
    EXPECT_TRUE(ZVRedraw::counts->empty());
    s.model->toggleMic();
    settleViews();
    EXPECT_TRUE(std::exchange(ZVRedraw::counts, std::nullopt)->contains("mic"));
}

TEST(PerformerScreen, RunsItsOwnMetersOnlyWhileTheSessionLayoutShows) {
    DemoSession s;
    Observable<bool> idle{true};
    ZVIdleGovernor::shared().setOverride(true);
    s.screen =
        new PerformerScreen(s.model, s.t, {.idle = idle, .environment = {.idleScreen = [] { return new View; }}});
    const ViewHost host(s.screen, QSize(1024, 640));
    EXPECT_FALSE(s.shown<ArtistStage>() || s.screen->hub().running());
    idle = false;
    EXPECT_TRUE(s.shown<ArtistStage>() && s.screen->hub().running());
    idle = true;
    EXPECT_FALSE(s.shown<ArtistStage>() || s.screen->hub().running());
    ZVIdleGovernor::shared().setOverride(std::nullopt);
}

TEST(PerformerScreen, GivesTheKeyboardToTheStageAsTheSessionOpens) {
    DemoSession s;
    s.joinWithVideo();
    Observable<bool> idle{true};
    s.environment.performerVideo = s.video;
    s.environment.idleScreen = [] { return new QPushButton("Join"); };
    s.screen = new PerformerScreen(s.model, s.t,
                                   {.meters = s.hub, .viewState = s.view, .idle = idle, .environment = s.environment});
    const ViewHost host(s.screen, QSize(1280, 800));
    s.shown<QPushButton>()->setFocus(Qt::TabFocusReason);
    idle = false;
    settleViews();
    // The screen before gave the keyboard up as it went; neither the header nor nothing takes it.
    auto* stage = s.shown<ArtistStage>();
    EXPECT_EQ(QApplication::focusWidget(), stage);
    QTest::keyClick(host.windowHandle(), Qt::Key_Tab);
    const QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(stage->isAncestorOf(focus)) << focus->accessibleName().toStdString();
    EXPECT_EQ(focus, s.shown(s.t(K::video_detach)));
}

TEST(PerformerScreen, TakesTheKeyboardBackToTheStageWhenAPanelClosesFromItsOwnButton) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    auto* stage = s.shown<ArtistStage>();
    s.model->soundOpen = true;
    const QPointer<QWidget> close = s.shown(s.t(PK::pro_close));
    ASSERT_NE(close, nullptr);
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s.host->windowHandle(), Qt::Key_Space);
    ASSERT_FALSE(s.model->soundOpen());
    // The drawer fades out for a fifth of a second of real time, and its button goes with it once it has; at the
    // click itself when the drawer had not yet begun to fade in, as on a quick machine.
    ASSERT_TRUE(spinUntil([&] { return close.isNull(); }));
    settleViews();
    EXPECT_EQ(QApplication::focusWidget(), stage);
    QTest::keyClick(s.host->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), s.shown(s.t(K::video_detach)));
}

TEST(PerformerScreen, TabReachesAnOpenedPanelWhereItLies) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    s.model->soundOpen = true;
    settleViews();
    s.shown(s.t(K::video_detach))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s.host->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), s.shown(s.t(PK::pro_close)));
    QTest::keyClick(s.host->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), s.shown(s.t(K::video_detach)));
}

// The notes come from the studio once the panel shows, and join the window after every other control: Tab and
// Shift+Tab still pass through them where they lie, between the panel's edge and the bottom bar, and nowhere else.
TEST(PerformerScreen, TabPassesThroughTheNotesWhereTheyLieWhenTheyComeLater) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    if (!s.model->textOpen()) s.model->toggleLyrics();
    s.backend->giveNotes({.tabs = {{1, "Verse", "one two"}}, .shown = 1, .producerTakesTabs = true});
    settleViews();
    const struct {
        QString from;
        bool back;
        QString to;
    } steps[] = {
        {s.t(K::nb_more), false, s.t(K::nb_editor)},
        {s.t(K::leave), false, s.t(K::quick_help)},
        {s.t(K::quick_help), true, s.t(K::leave)},
        {s.t(K::ax_level_input), true, s.t(K::nb_larger)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE((step.back ? "Shift+Tab from " : "Tab from ") + step.from.toStdString());
        QWidget* from = s.shown(step.from);
        ASSERT_NE(from, nullptr);
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(s.host->windowHandle(), step.back ? Qt::Key_Backtab : Qt::Key_Tab,
                        step.back ? Qt::ShiftModifier : Qt::NoModifier);
        const QWidget* reached = QApplication::focusWidget();
        EXPECT_EQ(reached, s.shown(step.to)) << (reached ? reached->accessibleName().toStdString() : "nothing");
    }
}

TEST(PerformerScreen, SurvivesBeingDestroyedByItsOwnLeaveButton) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    s.backend->onSend = [&](const PerformerCommand&) {
        delete s.screen;
        s.model.reset();
    };
    const std::weak_ptr<SessionModel> model = s.model;
    s.click(s.t(K::leave));
    EXPECT_TRUE(model.expired());
}

} // namespace
} // namespace zv::test
