#include "support/basics/build_paths.h"
#include "support/qt/spin.h"
#include "support/video/pictures.h"
#include "ui/kit/design/label.h"
#include "ui/kit/video/picture_view.h"
#include "ui/kit/video/rounded_video_view.h"
#include "ui/screens/session/demo_session.h"
#include "ui/screens/session/stage/artist_stage.h"
#include "ui/screens/session/stage/invite_bar.h"
#include "ui/screens/session/stage/placeholders.h"
#include "ui/screens/session/stage/self_pip.h"
#include "ui/screens/session/stage/share_face_circle.h"
#include "ui/screens/session/stage/sound_drawer.h"
#include "ui/screens/session/stage/stage_plate.h"
#include "ui/screens/session/support/tween.h"
#include "ui/screens/texts/theme.h"

#include <QBackingStore>
#include <QGraphicsBlurEffect>
#include <QPainter>
#include <QScreen>

namespace zv::test {
namespace {

/// A laptop's screen with the drawer and the notepad both open beside the stage, as narrow as it gets.
void openNarrowStage(DemoSession& s, const L10n& t) {
    s.joinWithVideo();
    s.model->soundOpen = true;
    if (!s.model->textOpen()) s.model->toggleLyrics();
    s.screen = s.makeScreen(t);
    s.host = std::make_unique<ViewHost>(s.screen, QSize(1024, 640));
    s.wait(1); // the plates have moved aside for the drawer
}

QRect frameIn(const DemoSession& s, const QWidget* widget) {
    return {widget->mapTo(s.host.get(), QPoint()), widget->size()};
}

TEST(ArtistStage, ChoosesItsContentByTheFirstRuleThatHolds) {
    using enum ArtistStage::Content;
    DemoSession s;
    const auto content = [&] { return ArtistStage::content(*s.model, s.video(), *s.view); };
    EXPECT_EQ(content(), waiting);
    s.backend->producerJoin();
    EXPECT_EQ(content(), cameraOff);
    s.joinWithVideo();
    EXPECT_EQ(content(), video);
    s.backend->inject(SessionEvents::RemoteShare{RemoteShare{}});
    EXPECT_EQ(content(), share);
    s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::stalled});
    EXPECT_EQ(content(), dropping);
    s.model->swapVideo();
    EXPECT_EQ(content(), selfBig);
    s.video->value().detach();
    EXPECT_EQ(content(), detached) << "the swap waits while the video is in its own window";
    s.backend->showProject(true);
    EXPECT_EQ(content(), project);
    s.backend->producerLeave();
    EXPECT_EQ(content(), detached);
}

// Under the producer's initial the card says that they listen, unless they talk or the session reconnects. A producer
// whose side froze, with the header connecting again, has not left the session; nor has one while the card has
// stopped.
TEST(ArtistStage, SaysThatTheProducerListensUnlessTheyTalkOrTheSessionReconnects) {
    DemoSession s;
    s.open();
    const QString listening = s.t(K::listening);
    const struct {
        const char* what;
        std::function<void()> step;
        bool said;
    } steps[] = {
        {"the producer is here", [&] { s.backend->producerJoin(); }, true},
        {"the producer talks", [&] { s.backend->inject(SessionEvents::ProducerTalking{true}); }, false},
        {"the producer stops talking", [&] { s.backend->inject(SessionEvents::ProducerTalking{false}); }, true},
        {"the card has stopped", [&] { s.backend->troubles({Trouble::ioStalled}); }, true},
        {"the producer's side froze",
         [&] {
             s.backend->linkUp(false);
             EXPECT_EQ(s.model->headerLink(), HeaderLink::connecting);
         },
         true},
        {"the producer's talk came and went",
         [&] {
             s.backend->inject(SessionEvents::TalkPeer{true});
             s.backend->inject(SessionEvents::TalkPeer{false});
         },
         false},
    };
    for (const auto& [what, step, said] : steps) {
        step();
        EXPECT_EQ(s.shown(listening) != nullptr, said) << what;
    }
    EXPECT_TRUE(s.model->reconnecting());
}

TEST(ArtistStage, TurnsRedForATakeAndThenSaysSaved) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    auto* stage = s.shown<ArtistStage>();
    const auto edge = [&] { return s.host->colorAt(stage, {0, stage->height() / 2}); };
    EXPECT_EQ(edge(), ZVVantrell::line.hex);
    s.backend->startRecording();
    EXPECT_TRUE(s.shown(s.t(K::rec, 1)));
    EXPECT_EQ(edge(), Theme::red.hex);
    s.backend->stopRecording();
    EXPECT_TRUE(s.shown(s.t(K::saved, 1)));
    EXPECT_EQ(edge(), ZVVantrell::line.hex);
    s.wait(3.6);
    EXPECT_FALSE(s.shown<StagePlate>());
}

TEST(ArtistStage, KeepsTheTakesPlateClearOfTheVideoWindowButtonAndTheNameOnANarrowStage) {
    DemoSession s;
    s.joinWithVideo();
    s.model->soundOpen = true;
    if (!s.model->textOpen()) s.model->toggleLyrics();
    s.open({1024, 640});
    s.backend->startRecording();
    s.wait(1); // the plates have moved aside for the drawer
    const auto frameOf = [&](QWidget* widget) { return QRect(widget->mapTo(s.host.get(), QPoint()), widget->size()); };
    QWidget* plate = s.shown(s.t(K::rec, 1));
    QWidget* button = s.shown(s.t(K::video_detach));
    QWidget* name = s.shown<ProducerTag>();
    ASSERT_TRUE(plate && button && name);
    EXPECT_FALSE(frameOf(plate).intersects(frameOf(button)));
    EXPECT_FALSE(frameOf(plate).intersects(frameOf(name)));
    EXPECT_FALSE(frameOf(name).intersects(frameOf(button)));
    s.host->picture().save(QString::fromStdString(artifactPath("session/take-plate-narrow-stage.png")));
}

// Beside an open drawer the name may take the stage's width, and a long one reached under the video-window button.
TEST(ArtistStage, KeepsALongProducersNameClearOfTheVideoWindowButtonBesideTheDrawer) {
    const struct {
        ZVLang lang;
        QString name;
    } cases[] = {{ZVLang::en, "Maximilian Alexander Worthington-Smythe"},
                 {ZVLang::ru, "Александра Константиновна Преображенская"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        DemoSession s(c.name);
        const L10n t(c.lang, c.name);
        openNarrowStage(s, t);
        QWidget* button = s.shown(t(K::video_detach));
        QWidget* name = s.shown<ProducerTag>();
        ASSERT_TRUE(button && name);
        EXPECT_FALSE(frameIn(s, name).intersects(frameIn(s, button)));
        s.host->picture().save(QString::fromStdString(
            artifactPath("session/long-name-beside-drawer-" + rawValue(c.lang).toStdString() + ".png")));
    }
}

// Where the plate goes under the video-window button, the self view in a top corner of the narrow stage would lie
// over it, and the take's plate would not be seen: it goes under the self view too, small or big, or its pill.
TEST(ArtistStage, KeepsTheTakesPlateInSightOfASelfViewInATopCornerOnANarrowStage) {
    const struct {
        const char* what;
        StageCorner corner;
        bool big;
        bool cameraOn;
    } cases[] = {
        {"top left", StageCorner::topLeft, false, true},
        {"top right", StageCorner::topRight, false, true},
        {"top left, big", StageCorner::topLeft, true, true},
        {"top right, the pill", StageCorner::topRight, false, false},
        {"top left, the pill", StageCorner::topLeft, false, false},
    };
    for (const auto& c : cases) {
        DemoSession s;
        s.joinWithVideo();
        s.model->soundOpen = true;
        if (!s.model->textOpen()) s.model->toggleLyrics();
        s.view->corner = c.corner;
        s.view->big = c.big;
        if (!c.cameraOn) s.model->toggleCamera();
        s.open({1024, 640});
        s.backend->startRecording();
        s.wait(1); // the plates have moved aside for the drawer, and the self view with them
        const auto frameOf = [&](QWidget* widget) {
            return QRect(widget->mapTo(s.host.get(), QPoint()), widget->size());
        };
        QWidget* plate = s.shown(s.t(K::rec, 1));
        QWidget* button = s.shown(s.t(K::video_detach));
        QWidget* self = c.cameraOn ? static_cast<QWidget*>(s.shown<SelfPip>()) : s.shown<SelfPipPill>();
        ASSERT_TRUE(plate && button && self) << c.what;
        EXPECT_FALSE(frameOf(plate).intersects(frameOf(self))) << c.what;
        EXPECT_FALSE(frameOf(plate).intersects(frameOf(button))) << c.what;
        EXPECT_GE(frameOf(plate).left(), frameOf(s.shown<SoundDrawer>()).right()) << c.what;
        // The producer's name, which goes under the plate where it would meet it, stays in sight too.
        QWidget* name = s.shown<ProducerTag>();
        ASSERT_TRUE(name) << c.what;
        EXPECT_FALSE(frameOf(name).intersects(frameOf(self))) << c.what;
        EXPECT_FALSE(frameOf(name).intersects(frameOf(plate))) << c.what;
    }
}

// A window on a small scaled screen leaves the stage lower than the self view at its least size and the video-window
// button above it: the self view in a right corner leaves the button whole and lies whole on the stage itself. On a
// stage with room it lies where it always did.
TEST(ArtistStage, KeepsTheVideoWindowButtonWholeBesideTheSelfViewOnALowStage) {
    const struct {
        QSize window;
        StageCorner corner;
    } cases[] = {
        {{683, 357}, StageCorner::bottomRight},
        {{683, 357}, StageCorner::topRight},
        {{853, 533}, StageCorner::bottomRight},
        {{1024, 640}, StageCorner::bottomRight},
    };
    for (const ZVLang lang : kAllLangs) {
        for (const auto& c : cases) {
            const std::string name = rawValue(lang).toStdString() + "." + std::to_string(c.window.width()) + "x" +
                                     std::to_string(c.window.height()) + (c.corner.top ? ".top" : ".bottom");
            SCOPED_TRACE(name);
            DemoSession s;
            s.joinWithVideo();
            s.view->corner = c.corner;
            s.screen = s.makeScreen(L10n(lang));
            s.host = std::make_unique<ViewHost>(s.screen, c.window);
            s.host->picture().save(
                QString::fromStdString(artifactPath("session/self-view-low-stage." + name + ".png")));
            auto* stage = s.shown<ArtistStage>();
            auto* self = s.shown<SelfPip>();
            QWidget* button = s.shown(L10n(lang)(K::video_detach));
            ASSERT_TRUE(stage && self && button);
            const auto frameOf = [&](QWidget* widget) { return QRect(widget->mapTo(stage, QPoint()), widget->size()); };
            EXPECT_FALSE(frameOf(self).intersects(frameOf(button)))
                << "the self view lies at " << frameOf(self).y() << ", the button down to " << frameOf(button).bottom();
            EXPECT_TRUE(stage->rect().contains(frameOf(button)));
            // A top corner lies under the stage's edge, below the least size, as it did.
            if (!c.corner.top) EXPECT_TRUE(stage->rect().contains(frameOf(self))) << frameOf(self).bottom();
            if (c.window.height() >= 400)
                EXPECT_EQ(frameOf(self).topLeft(),
                          ArtistLayout::pipOrigin(c.corner, self->size(), stage->size(), false));
        }
    }
}

TEST(ArtistStage, SaysThatATakeWhoseLastPercentIsSentWaitsForTheProducersCheck) {
    const struct {
        std::optional<std::int64_t> percent;
        bool numbers;
        QString plate;
    } cases[] = {
        {40, true, "Sending take 4 · 40%"},          {40, false, "Sending take 4…"},
        {std::nullopt, true, "Sending take 4 · 0%"}, {99, true, "Take 4 · being checked"},
        {100, false, "Take 4 · being checked"},
    };
    for (const auto& c : cases) {
        DemoSession s;
        s.model->showNumbers = c.numbers;
        s.backend->inject(SessionEvents::TakeFill{4, TakeFillState::wait, c.percent});
        const auto plate = ArtistStage::topPlate(*s.model, s.t);
        ASSERT_TRUE(plate);
        EXPECT_EQ(plate->text, c.plate) << c.percent.value_or(-1) << " " << c.numbers;
    }
    // On the narrowest stage, beside the drawer and the notepad, in both languages.
    for (const ZVLang lang : {ZVLang::en, ZVLang::ru}) {
        DemoSession s;
        s.joinWithVideo();
        s.model->soundOpen = true;
        if (!s.model->textOpen()) s.model->toggleLyrics();
        s.backend->inject(SessionEvents::TakeFill{4, TakeFillState::wait, 99});
        ViewHost host(s.makeScreen(L10n(lang, "Tarvin Oke")), QSize(1024, 640));
        s.wait(1);
        const QString name = lang == ZVLang::ru ? "ru" : "en";
        host.picture().save(
            QString::fromStdString(artifactPath("session/take-checked-" + name.toStdString() + ".png")));
    }
}

TEST(ArtistStage, KeepsItsVideoWhileTheSessionChangesAndRemakesItForAPreference) {
    DemoSession s;
    s.joinWithVideo();
    Observable<bool> mirrored;
    int made = 0;
    s.video.edit()->me = [&] {
        ++made;
        return new ZVVideoTestCard(mirrored());
    };
    s.open();
    s.backend->startRecording();
    s.model->soundOpen = true;
    s.click(s.t(K::video_detach));
    s.wait(1);
    EXPECT_EQ(made, 1);
    mirrored = true;
    settleViews();
    EXPECT_EQ(made, 2);
    s.click(s.t(K::video_return));
    EXPECT_FALSE(s.video->value().detached);
    s.host.reset();
}

TEST(SelfPip, IsDraggedEnlargedSwappedAndPutAway) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    auto* pip = s.shown<SelfPip>();
    s.pointer.moveTo(pip).dragBy(-800, -400);
    EXPECT_EQ(s.view->corner(), StageCorner::topLeft);
    ASSERT_TRUE(spinUntil([&] { return pip->geometry() == QRect(16, 76, 208, 117); }));

    s.pointer.wait(1000).click(pip).wait(100).click();
    s.wait(1);
    EXPECT_TRUE(s.view->big());
    EXPECT_FALSE(s.model->videoSwapped());
    s.pointer.wait(1000).click(pip);
    s.wait(1);
    EXPECT_EQ(pip->content(), SelfPip::Content::producer);
    ASSERT_TRUE(spinUntil([&] { return pip->size() == ArtistLayout::pipBig; }));

    s.click(s.t(K::self_hide));
    EXPECT_FALSE(s.model->videoSwapped() || s.model->cameraOn() || s.shown<SelfPip>());
    s.click(s.t(K::self_cam));
    EXPECT_TRUE(s.shown<SelfPip>());
}

/// A picture of `size` in stripes that `seed` tints.
ZVVFramePtr striped(int seed, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < image.width(); x += 16)
        painter.fillRect(x, 0, 16, image.height(), QColor::fromHsv((x + 37 * seed) % 360, 200, 220));
    return frameOf(image);
}

// With each frame of the self view, the shadow of its plate is painted only around the picture's opaque part, and the
// window shows what painting it whole, plate and all, gives: in the window's own pixels, at whatever ratio its screen
// has (the screen's grab of a window is not scaled), for a picture that fills the view or leaves its sides showing,
// over live video or the camera-off card, moved, resized, or arriving only after the view is shown.
TEST(SelfPip, PaintsItsShadowOnlyWhereItsPictureLeavesItShowing) {
    struct Case {
        const char* name;
        QSize frame;
        bool fill;
        bool stageOff;
        bool late;
        void (*change)(QWidget& pip);
    };
    const Case cases[] = {
        {"filling", {320, 180}, true, false, false, nullptr},
        {"narrow", {180, 320}, false, false, false, nullptr},
        {"over the card", {320, 180}, true, true, false, nullptr},
        {"narrow over the card", {180, 320}, false, true, false, nullptr},
        {"moved", {320, 180}, true, false, false, [](QWidget& pip) { pip.move(pip.pos() - QPoint(150, 70)); }},
        {"resized", {320, 180}, true, false, false, [](QWidget& pip) { pip.resize(pip.size() + QSize(44, 24)); }},
        {"late", {320, 180}, true, false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoSession s;
        s.joinWithVideo();
        if (c.stageOff) s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::off});
        auto stageBus = std::make_shared<ZVVFrameBus>();
        auto selfBus = std::make_shared<ZVVFrameBus>();
        stageBus->setState(ZVVState::live);
        stageBus->publish(striped(0, {320, 180}));
        selfBus->setState(ZVVState::live);
        if (!c.late) selfBus->publish(striped(0, c.frame));
        s.video.edit()->remote = [stageBus] { return makeRoundedVideoView({.bus = stageBus}); };
        const bool fill = c.fill;
        s.video.edit()->me = [selfBus, fill] {
            return makeRoundedVideoView({.bus = selfBus, .mirrored = true, .fill = fill});
        };
        s.open();
        auto* pip = s.shown<SelfPip>();
        ASSERT_NE(pip, nullptr);
        if (c.change) c.change(*pip);
        settleViews();
        const int ratio = qRound(s.host->devicePixelRatioF());
        for (int frame = 1; frame <= 3; ++frame) {
            selfBus->publish(striped(frame, c.frame));
            stageBus->publish(striped(frame, {320, 180}));
            settleViews();
            const QRegion covered = coveredFromAbove(*pip);
            EXPECT_TRUE(covered.contains(pip->rect().center()));
            EXPECT_FALSE(covered.contains(QPoint(1, 1)));
            EXPECT_FALSE(covered.contains(QPoint(pip->width() - 2, pip->height() - 2)));
            const QRect around = QRect(pip->mapTo(s.host.get(), QPoint()), pip->size()).adjusted(-40, -40, 40, 40);
            const QRect pixels(around.topLeft() * ratio, around.size() * ratio);
            QPaintDevice* store = s.host->backingStore()->paintDevice();
            ASSERT_EQ(store->devType(), QInternal::Image);
            const QImage shown = static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32).copy(pixels);
            setCoverFinder(nullptr);
            const QImage whole = s.host->picture(ratio).convertToFormat(QImage::Format_RGB32).copy(pixels);
            setCoverFinder(&ZVVMetalView::coveredOver);
            EXPECT_EQ(shown, whole) << frame;
        }
    }
}

// A grab of the self view leaves out a picture that lies over its lower corner in the window: there the grab shows the
// plate's shadow whole, as the window shows it beneath that picture's rounded-off corners.
TEST(SelfPip, GivesAGrabItsWholeShadowWhereAPictureOverItInTheWindowIsLeftOut) {
    DemoSession s;
    s.joinWithVideo();
    auto stageBus = std::make_shared<ZVVFrameBus>();
    auto selfBus = std::make_shared<ZVVFrameBus>();
    for (const auto& bus : {stageBus, selfBus}) {
        bus->setState(ZVVState::live);
        bus->publish(striped(0, {320, 180}));
    }
    s.video.edit()->remote = [stageBus] { return makeRoundedVideoView({.bus = stageBus}); };
    s.video.edit()->me = [selfBus] { return makeRoundedVideoView({.bus = selfBus, .mirrored = true, .fill = true}); };
    s.open();
    auto* pip = s.shown<SelfPip>();
    ASSERT_NE(pip, nullptr);
    auto overBus = std::make_shared<ZVVFrameBus>();
    overBus->setState(ZVVState::live);
    overBus->publish(striped(1, {320, 180}));
    auto* over = new ZVVMetalView(overBus, s.host.get());
    over->setGeometry(QRect(pip->mapTo(s.host.get(), QPoint(-24, pip->height() - 22)), QSize(64, 36)));
    over->show();
    over->raise();
    settleViews();
    selfBus->publish(striped(2, {320, 180}));
    settleViews();
    ASSERT_TRUE(coveredFromAbove(*pip).contains(QPoint(1, pip->height() - 2)));
    const QImage grabbed = pip->grab().toImage();
    setCoverFinder(nullptr);
    const QImage whole = pip->grab().toImage();
    setCoverFinder(&ZVVMetalView::coveredOver);
    EXPECT_EQ(grabbed, whole);
}

TEST(ShareFaceCircle, KeepsClearOfTheSelfView) {
    DemoSession s;
    s.joinWithVideo();
    s.video.edit()->face = s.video->value().me;
    s.backend->inject(SessionEvents::RemoteShare{RemoteShare{true}});
    s.open();
    auto* face = s.shown<ShareFaceCircle>();
    EXPECT_EQ(face->geometry(), QRect(1256 - 16 - 122, 608 - 16 - 122 - 125, 122, 122));
    s.pointer.moveTo(face).dragBy(-800, 0);
    EXPECT_EQ(s.view->faceCorner(), StageCorner::bottomLeft);
    s.model->swapVideo();
    EXPECT_FALSE(s.shown<ShareFaceCircle>());
}

TEST(ArtistStage, OffersAnInviteAndSwitchesOnlyWhenThatIsAllowed) {
    Observable<std::optional<InviteOffer>> offer;
    int switched = 0;
    DemoSession s;
    s.environment.inviteOffer = offer;
    s.open();
    offer = InviteOffer{false, [&] { ++switched; }, [&] { offer = std::nullopt; }};
    EXPECT_TRUE(s.shown(s.t(K::invite_after_take)));
    s.click(s.t(K::invite_switch));
    EXPECT_EQ(switched, 0);
    offer.edit()->canSwitch = true;
    s.click(s.t(K::invite_switch));
    EXPECT_EQ(switched, 1);
    s.click(s.t(K::invite_dismiss));
    EXPECT_FALSE(s.shown(s.t(K::invite_new)));
}

TEST(ArtistStage, KeepsTheInviteBarStillWhileATakeComesAndGoesAndTheNameClearOfIt) {
    Observable<std::optional<InviteOffer>> offer{InviteOffer{true, [] {}, [] {}}};
    DemoSession s;
    s.environment.inviteOffer = offer;
    s.joinWithVideo();
    s.model->soundOpen = true;
    if (!s.model->textOpen()) s.model->toggleLyrics();
    s.open({1024, 640});
    s.wait(1); // the plates have moved aside for the drawer
    const auto frameOf = [&](const QWidget* widget) {
        return widget ? QRect(widget->mapTo(s.host.get(), QPoint()), widget->size()) : QRect();
    };
    const QRect before = frameOf(s.shown(s.t(K::invite_switch)));
    ASSERT_FALSE(before.isNull());
    s.backend->startRecording();
    offer = InviteOffer{false, [] {}, [] {}};
    s.wait(0.5);
    ASSERT_TRUE(s.shown(s.t(K::rec, 1)));
    ASSERT_TRUE(s.shown(s.t(K::invite_after_take)));
    EXPECT_EQ(frameOf(s.shown(s.t(K::invite_switch))), before) << "a click meant for Switch lands on it";
    const QRect name = frameOf(s.shown<ProducerTag>());
    ASSERT_FALSE(name.isNull());
    EXPECT_FALSE(name.intersects(frameOf(s.shown<InviteBar>()))) << "the producer's name stays in sight";
    // On this narrow stage the answers go under the text, which keeps its words whole.
    const auto* text = s.shown<WrappingText>(s.shown<InviteBar>());
    ASSERT_TRUE(text);
    const QStringList words = text->text().split(' ');
    for (const QString& line : wrapText(text->text(), ZVFont::body, text->width())) {
        for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(words.contains(word)) << word.toStdString();
    }
    s.host->picture().save(QString::fromStdString(artifactPath("session/invite-bar-narrow-stage.png")));
}

// Why Switch waits is the one thing that the bar says of a refusal: where the answers have no room on one line, it
// takes a line of its own rather than being cut to "After this…".
TEST(ArtistStage, SaysWhyTheInvitationWaitsInFullOnANarrowStage) {
    for (const ZVLang lang : {ZVLang::en, ZVLang::ru}) {
        SCOPED_TRACE(rawValue(lang).toStdString());
        Observable<std::optional<InviteOffer>> offer{InviteOffer{false, [] {}, [] {}}};
        DemoSession s;
        const L10n t(lang, "Tarvin Oke");
        s.environment.inviteOffer = offer;
        openNarrowStage(s, t);
        const auto frameOf = [&](const QWidget* widget) { return frameIn(s, widget); };
        auto* bar = s.shown<InviteBar>();
        ASSERT_TRUE(bar);
        const auto* reason = dynamic_cast<const Label*>(s.shown(t(K::invite_after_take)));
        const QWidget* button = s.shown(t(K::invite_switch));
        ASSERT_TRUE(reason && button);
        EXPECT_FALSE(reason->isTruncated()) << reason->text().toStdString();
        EXPECT_TRUE(frameOf(bar).contains(frameOf(reason)));
        EXPECT_TRUE(frameOf(bar).contains(frameOf(button)));
        EXPECT_FALSE(frameOf(reason).intersects(frameOf(button)));

        // Once the take is over the reason goes and Switch stays where it was, under the pointer.
        const QRect before = frameOf(button);
        offer = InviteOffer{true, [] {}, [] {}};
        s.wait(0.5);
        EXPECT_EQ(frameOf(s.shown(t(K::invite_switch))), before);
        offer = InviteOffer{false, [] {}, [] {}};
        s.wait(0.5);
        s.host->picture().save(QString::fromStdString(
            artifactPath("session/invite-reason-narrow-stage-" + rawValue(lang).toStdString() + ".png")));
    }
}

TEST(ArtistStage, EndsADroppingSessionOnce) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    s.backend->inject(SessionEvents::TalkPeer{true});
    s.backend->inject(SessionEvents::TalkPeer{false});
    s.wait(5);
    auto* end = dynamic_cast<Button*>(s.shown(ZVDropCopy::endNow(ZVLang::en)));
    ASSERT_TRUE(end);
    s.pointer.click(end);
    EXPECT_TRUE(s.model->hasLeft());
    s.click(s.t(K::leave));
    EXPECT_EQ(s.timesSent(PerformerCommands::Leave{}), 1);
}

TEST(ArtistStage, LeavesTheMiddleToTheLostCardAlone) {
    DemoSession s;
    s.backend->producerJoin();
    s.open();
    EXPECT_TRUE(s.shown<CameraOffContent>());
    s.backend->linkUp(false);
    s.wait(16);
    s.model->connectingTick();
    ASSERT_EQ(s.model->centerCard(), CenterCard::lost());
    EXPECT_TRUE(s.shown<WaitingCard>());
    EXPECT_FALSE(s.shown<CameraOffContent>()) << "its avatar would show through the card";
}

// A window of 1366 by 768 scaled by 1.5 leaves the stage beside the notes about 120 pt free of an open drawer, where
// a card that took only that breaks its words letter by letter and runs past the stage's top and bottom.
TEST(ArtistStage, CentresTheWaitingCardOverTheWholeStageUnderAnOpenDrawer) {
    for (const bool drawer : {false, true}) {
        DemoSession s;
        s.model->soundOpen = drawer;
        if (!s.model->textOpen()) s.model->toggleLyrics();
        s.open({910, 512});
        s.wait(1); // the drawer has come in
        auto* stage = s.shown<ArtistStage>();
        auto* card = s.shown<WaitingCard>();
        ASSERT_TRUE(stage && card) << drawer;
        const QRect frame(card->mapTo(stage, QPoint()), card->size());
        EXPECT_LE(std::abs(frame.center().x() - stage->width() / 2), 1) << drawer;
        EXPECT_TRUE(stage->rect().contains(frame)) << drawer << " " << frame.top() << " " << frame.bottom();
    }
}

/// Counts, while it lives, the toolkit's word that a painter was already busy with what a view wanted to draw.
class BusyPainters {
public:
    BusyPainters() : previous_(qInstallMessageHandler(&BusyPainters::hear)) { heard = 0; }
    ~BusyPainters() { qInstallMessageHandler(previous_); }
    BusyPainters(const BusyPainters&) = delete;
    BusyPainters& operator=(const BusyPainters&) = delete;

    static inline int heard = 0;

private:
    static void hear(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains("painted by one painter")) ++heard;
    }

    QtMessageHandler previous_;
};

/// The effects that views below `root` draw through.
std::vector<QGraphicsEffect*> effectsIn(const QWidget* root) {
    std::vector<QGraphicsEffect*> effects;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->graphicsEffect()) effects.push_back(widget->graphicsEffect());
    }
    return effects;
}

/// A view that draws through an effect inside a view that does too, which Qt cannot draw.
QWidget* effectWithinEffect(const QWidget* root) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->graphicsEffect() && widget->parentWidget() && underEffect(widget->parentWidget())) return widget;
    }
    return nullptr;
}

// The picture that comes back after a drop on a poor link fades in while the stage dims it. Its fade drew through an
// effect inside the stage's blur, which Qt cannot draw: the fade's effect found the painter busy, had none to draw
// the picture with, and said so at every frame of the fade.
TEST(ArtistStage, DimsAPictureThatComesBackOnAPoorLinkWithNoEffectInsideItsBlur) {
    DemoSession s;
    s.joinWithVideo();
    s.backend->weakLink(true);
    s.open();
    s.wait(30); // the weak link shows
    s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::stalled});
    ASSERT_EQ(ArtistStage::content(*s.model, s.video(), *s.view), ArtistStage::Content::dropping);
    auto* stage = s.shown<ArtistStage>();
    ASSERT_TRUE(stage);
    ASSERT_TRUE(spinUntil([&] { return effectsIn(stage).empty(); })) << "the drop shows still";

    const BusyPainters busy;
    s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::paused});
    ASSERT_EQ(ArtistStage::content(*s.model, s.video(), *s.view), ArtistStage::Content::video);
    ASSERT_TRUE(ArtistStage::bigDimmed(*s.model, s.video(), *s.view));
    QWidget* nested = nullptr;
    const auto dimmedWhole = [&] {
        static_cast<void>(s.host->picture());
        if (!nested) nested = effectWithinEffect(stage);
        const std::vector<QGraphicsEffect*> effects = effectsIn(stage);
        const auto* blur = effects.size() == 1 ? qobject_cast<QGraphicsBlurEffect*>(effects[0]) : nullptr;
        return blur && blur->blurRadius() >= 4;
    };
    EXPECT_TRUE(spinUntil(dimmedWhole));
    EXPECT_EQ(nested, nullptr) << (nested ? nested->metaObject()->className() : "");
    EXPECT_EQ(BusyPainters::heard, 0);
}

TEST(SoundDrawer, SetsTheMixAndForgetsItsOpenEffectWhenItCloses) {
    DemoSession s;
    s.joinWithVideo();
    s.open();
    s.click(s.t(K::sound));
    ASSERT_TRUE(spinUntil([&] { return s.shown<SoundDrawer>()->parentWidget()->x() == 12; }));
    s.click(s.t(K::ax_solo, {}, {{"ch", s.t(K::talkback)}}));
    EXPECT_TRUE(s.model->cueSolo(ParamKey::talk));

    s.view->mixBlock = ZVMixGroup::reverb;
    settleViews();
    s.model->soundOpen = false;
    EXPECT_TRUE(spinUntil([&] { return !s.shown<SoundDrawer>(); }));
    EXPECT_EQ(s.view->mixBlock(), std::nullopt);
}

} // namespace
} // namespace zv::test
