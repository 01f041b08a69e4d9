// The idle screen: its way in from a link, its message line, and its pictures in both languages.

#include "base/status/disk_copy.h"
#include "support/basics/build_paths.h"
#include "support/qt/spin.h"
#include "support/views/still_contacts.h"
#include "support/views/view_host.h"
#include "ui/kit/contacts/contacts_views.h"
#include "ui/kit/link/link_status_view.h"
#include "ui/kit/meters/render.h"
#include "ui/kit/signin/sign_in_strings.h"
#include "ui/screens/entry/idle_screen.h"
#include "ui/screens/entry/join_screen.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

using Check = ArtistIdle::Check;
using Message = ArtistIdleScreen::Message;

const QString kKey = '#' + QString(64, 'a');
const QString kHubLink = "https://hub.zolvane.invalid/j/abcdefgh" + kKey;

struct NoRoom : ArtistRoomBackend {
    Task<> join(ZVRoomInvite, QString) override { co_return; }
    void bye() override {}
    void setOnEvent(RoomEventHandler) override {}
};

/// Two contacts, one of whom calls.
using Phonebook = test::StillContacts;

struct Idle : testing::Test {
    Idle() {
        guest.onHubLink = [this](const QString& url) { opened << url; };
    }

    GuestJoin guest{std::make_shared<NoRoom>(), [](const QString&) {}};
    std::optional<QString> clipboard;
    QStringList opened;
    ArtistIdle idle{guest, [this] { return clipboard; }, [this](const QString& url) { opened << url; }};
};

TEST_F(Idle, TheMessageLineSaysWhatTheLinkIsAndWhatHappenedLast) {
    EXPECT_EQ(ArtistIdleScreen::message(idle), Message{RK::gj_idle_hint});
    guest.roomEnded(true);
    const bool ended = guest.endedByProducer();
    EXPECT_EQ(ArtistIdleScreen::message(idle), ended ? Message{RK::gj_idle_ended} : Message{RK::gj_idle_hint});

    const std::pair<QString, Message> cases[] = {
        {"", {RK::gj_idle_hint}},
        {kHubLink, {RK::gj_idle_to, false, "hub.zolvane.invalid"}},
        {"zolvane://join?invite=abcdefgh&server=other.test" + kKey, {RK::gj_foreign, true}},
        {"plain words", {RK::gj_idle_hint}},
    };
    for (const auto& [typed, said] : cases) {
        idle.showField();
        idle.linkText = typed;
        EXPECT_EQ(ArtistIdleScreen::message(idle), said) << typed.toStdString();
    }
    idle.linkText = "plain words";
    idle.join();
    EXPECT_EQ(ArtistIdleScreen::message(idle), (Message{RK::gj_idle_bad, true}));
}

TEST_F(Idle, CtrlVOpensTheFieldWithTheCopiedLinkReturnJoinsAndEscapeCloses) {
    auto* screen = new ArtistIdleScreen(idle, L10n(ZVLang::en));
    test::ViewHost host(screen, QSize(1280, 800));
    host.show();
    test::settleViews();
    clipboard = kHubLink;
    QTest::keyClick(screen, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(idle.fieldOpen());
    test::settleViews();
    auto* field = screen->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), kHubLink);
    ASSERT_TRUE(test::spinUntil([&] { return field->hasFocus(); }));

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(idle.fieldOpen());
    test::settleViews();
    EXPECT_TRUE(opened.isEmpty());

    clipboard = std::nullopt;
    idle.showField();
    test::settleViews();
    field = screen->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(ArtistIdleScreen::message(idle).key, RK::gj_idle_bad);
    EXPECT_TRUE(idle.fieldOpen());
    QTest::keyClicks(field, kHubLink);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(idle.fieldOpen());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Idle, AnEngineThatCannotRecordForWantOfSpaceIsToldBeforeAnySession) {
    auto* screen = new ArtistIdleScreen(idle, L10n(ZVLang::en));
    test::ViewHost host(screen, QSize(1280, 800));
    const QString told = ZVDiskCopy::refused(ZVDiskWarning::Place::recordings, 2, ZVLang::en).full();
    const auto shown = [screen, told] {
        const QList<ZVLinkStatusView*> views = screen->findChildren<ZVLinkStatusView*>();
        return std::ranges::any_of(views, [&](const ZVLinkStatusView* view) {
            return view->isVisibleTo(screen) && view->accessibleName() == told &&
                   view->form() == ZVLinkStatusView::Form::lines;
        });
    };
    EXPECT_FALSE(shown());
    EXPECT_EQ(ArtistIdleScreen::title(idle), RK::gj_idle_t);
    idle.roomNeededGB = 2.0;
    EXPECT_TRUE(test::spinUntil(shown));
    EXPECT_EQ(ArtistIdleScreen::message(idle), (Message{RK::gj_idle_no_room, true}));
    // Nor does the title say that all is ready to record.
    EXPECT_EQ(ArtistIdleScreen::title(idle), RK::gj_idle_t_no_room);
    idle.roomNeededGB = std::nullopt;
    EXPECT_TRUE(test::spinUntil([&] { return !shown(); }));
    EXPECT_EQ(ArtistIdleScreen::title(idle), RK::gj_idle_t);
}

TEST_F(Idle, NoTextIsCutInEitherLanguageAtEitherSize) {
    const std::pair<const char*, std::function<void()>> states[] = {
        {"closed", [] {}},
        {"foreign",
         [this] {
             idle.showField();
             idle.linkText = "https://elsewhere.example/j/abcdefgh" + kKey;
         }},
        {"to",
         [this] {
             idle.showField();
             idle.linkText = kHubLink;
         }},
        {"noroom", [this] { idle.roomNeededGB = 2.0; }},
    };
    for (const auto& [name, enter] : states) {
        idle.closeField();
        enter();
        for (const ZVLang lang : kAllLangs) {
            for (const QSize size : {QSize(1280, 800), QSize(1024, 640)}) {
                ArtistIdleScreen screen(idle, L10n(lang));
                const QString file = QString("entry/idle-%1.%2.%3.png").arg(name, rawValue(lang)).arg(size.width());
                const auto picture = ZVRender::image(screen, size);
                ASSERT_TRUE(picture);
                EXPECT_TRUE(picture->image().save(QString::fromStdString(test::artifactPath(file.toStdString()))));
                EXPECT_EQ(ZVRender::truncation(screen, size), std::nullopt) << file.toStdString();
            }
        }
    }
}

TEST_F(Idle, TheContactsStartViewTakesTheCardsPlaceAndItsLeadSubmitsLinksOfItsOwn) {
    const auto book = std::make_shared<Phonebook>();
    for (const ZVLang lang : kAllLangs) {
        const bool ru = lang == ZVLang::ru;
        book->list = {test::person("u-mira", ru ? "Мира Кастель" : "Mira Castell", ZVContactStatus::online),
                      test::person("u-theo", ru ? "Теодор Маркетти-Линдквист" : "Theo Marchetti-Lindqvist",
                                   ZVContactStatus::offline)};
        book->ringing = {ZVIncomingCall{.callID = "k1", .fromID = "u-mira", .fromName = book->list[0].name}};
        ZVContactsScreen contacts(
            book, ZVContactsRole::artist, ZVContactsText{lang},
            std::make_shared<ZVCallSoundRouter>(std::make_shared<test::SilentSounds>()),
            [](const ZVContact&) { return nullptr; }, [] { return nullptr; }, [] { return QString(); });
        guest.roomEnded(true);
        ArtistIdleScreen screen(idle, L10n(lang), {.openArtistSettings = [] {}}, &contacts);
        const QSize size(1280, 800);
        const QString file = QString("entry/idle-contacts.%1.png").arg(rawValue(lang));
        const auto picture = ZVRender::image(screen, size);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->image().save(QString::fromStdString(test::artifactPath(file.toStdString()))));
        EXPECT_EQ(ZVRender::truncation(screen, size), std::nullopt) << file.toStdString();
        EXPECT_TRUE(screen.findChild<ZVContactsStartView*>());
    }

    ZVContactsScreen contacts(
        book, ZVContactsRole::artist, ZVContactsText{ZVLang::en},
        std::make_shared<ZVCallSoundRouter>(std::make_shared<test::SilentSounds>()),
        [](const ZVContact&) { return nullptr; }, [] { return nullptr; }, [] { return QString(); });
    auto* screen = new ArtistIdleScreen(idle, L10n(ZVLang::en), {}, &contacts);
    test::ViewHost host(screen, QSize(1280, 800));
    host.show();
    test::settleViews();
    auto* lead = screen->findChild<ZVArtistLead*>();
    ASSERT_TRUE(lead);
    auto* field = lead->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "zolvane://join?invite=abcdefgh&server=other.test" + kKey);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(idle.refused());
    EXPECT_EQ(idle.refused()->kind, Check::foreign);
    EXPECT_TRUE(idle.linkText().isEmpty()) << "the lead's text is its own";
    EXPECT_TRUE(opened.isEmpty());

    field->clear();
    QTest::keyClicks(field, kHubLink);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(idle.refused());
}

TEST_F(Idle, TheJoinScreenTakesALinkOrStartsASignInInBothLanguages) {
    for (const ZVLang lang : kAllLangs) {
        const auto hub = ZVAccountHub::preview(ZVAppKind::artist, false, lang == ZVLang::ru, 0);
        idle.linkText = "";
        {
            ArtistJoinScreen screen(idle, *hub, L10n(lang));
            const QString file = QString("entry/join-screen.%1.png").arg(rawValue(lang));
            const QSize size(720, 560);
            const auto picture = ZVRender::image(screen, size);
            ASSERT_TRUE(picture);
            EXPECT_TRUE(picture->image().save(QString::fromStdString(test::artifactPath(file.toStdString()))));
            EXPECT_EQ(ZVRender::truncation(screen, size), std::nullopt) << file.toStdString();
            // A picture draws the field's text in place of its editor.
            EXPECT_FALSE(screen.findChild<QLineEdit*>()->isVisibleTo(&screen));
        }

        test::ViewHost host(new ArtistJoinScreen(idle, *hub, L10n(lang)), QSize(720, 560));
        host.show();
        test::settleViews();
        auto* field = host.findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        QTest::keyClicks(field, "plain words");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(idle.refused()->kind, Check::bad);
        EXPECT_EQ(idle.linkText(), "plain words");

        const ZVSignInStrings& texts = lang == ZVLang::ru ? ZVSignInStrings::ru() : ZVSignInStrings::en();
        QWidget* email = test::findNamed(&host, texts.emailShort);
        ASSERT_TRUE(email);
        EXPECT_FALSE(hub->windowSignIn());
        QTest::mouseClick(email, Qt::LeftButton);
        EXPECT_TRUE(hub->showsWindowSignIn());
    }
}

TEST_F(Idle, TheJoinScreensLinkFieldHasTheKeyboardEachTimeItShows) {
    const auto hub = ZVAccountHub::preview(ZVAppKind::artist, false, false, 0);
    auto* screen = new ArtistJoinScreen(idle, *hub, L10n(ZVLang::en));
    // The host takes the keyboard from whatever it holds once it is active, so the screen comes on screen after.
    screen->hide();
    test::ViewHost host(screen, QSize(720, 560));
    for (int shown = 0; shown < 2; ++shown) {
        EXPECT_FALSE(host.focusWidget());
        screen->show();
        test::settleViews();
        auto* field = host.findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->hasFocus()) << "showing " << shown;
        // Typed into the window, as a person would.
        for (const char key : std::string("plain")) QTest::keyClick(host.windowHandle(), key);
        EXPECT_EQ(idle.linkText(), "plain");
        idle.linkText = "";
        field->clearFocus();
        screen->hide();
        test::settleViews();
    }
}

TEST_F(Idle, TheJoinScreenOffersTheHubsProvidersAndEachStartsItsSignInAtOnce) {
    const ZVSignInStrings& texts = ZVSignInStrings::en();
    const auto apple = std::make_shared<ZVFakeIdentityProvider>(ZVIdentityKind::apple, nullptr);
    const auto google = std::make_shared<ZVFakeIdentityProvider>(ZVIdentityKind::google, nullptr);
    apple->hold = google->hold = true;
    const struct {
        ZVIdentityProviders offered;
        QStringList row;
    } cases[] = {
        {{}, {texts.emailShort}},
        {{.google = google}, {texts.googleShort, texts.emailShort}},
        {{.apple = apple, .google = google}, {texts.appleShort, texts.googleShort, texts.emailShort}},
    };
    for (const auto& [offered, row] : cases) {
        SCOPED_TRACE(row.join(", ").toStdString());
        const auto hub = ZVAccountHub::preview(ZVAppKind::artist, false, false, 0, std::nullopt, offered);
        test::ViewHost host(new ArtistJoinScreen(idle, *hub, L10n(ZVLang::en)), QSize(720, 560));
        std::vector<QWidget*> buttons;
        for (const QString& name : {texts.appleShort, texts.googleShort, texts.emailShort}) {
            if (QWidget* button = test::findNamed(&host, name); button && button->isVisibleTo(&host)) {
                buttons.push_back(button);
            }
        }
        ASSERT_EQ(buttons.size(), row.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->accessibleName(), row[static_cast<qsizetype>(i)]);
            if (i > 0) EXPECT_LT(buttons[i - 1]->mapTo(&host, QPoint()).x(), buttons[i]->mapTo(&host, QPoint()).x());
        }

        for (const auto& provider : {apple, google}) {
            QWidget* button = test::findNamed(&host, provider == apple ? texts.appleShort : texts.googleShort);
            if (!button || !button->isVisibleTo(&host)) continue;
            QTest::mouseClick(button, Qt::LeftButton);
            const auto model = hub->windowSignIn();
            ASSERT_TRUE(model);
            EXPECT_EQ(model->step(), ZVSignInModel::Step::signIn);
            EXPECT_TRUE(test::spinUntil([&] { return provider->isHolding(); }));
            EXPECT_EQ(model->identityBusy(), provider->kind());
            hub->endWindowSignIn(false);
            EXPECT_FALSE(provider->isHolding()) << "ending the window's sign-in stops the provider's";
        }
    }
}

} // namespace
} // namespace zv
