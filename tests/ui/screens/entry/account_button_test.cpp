// The headers' account button: the account kit's button while someone is signed in, and nothing otherwise.

#include "runtime/keyring/secure_store.h"
#include "services/account/account_config.h"
#include "services/account/service_fixture.h"
#include "support/basics/build_paths.h"
#include "support/views/view_host.h"
#include "ui/kit/meters/render.h"
#include "ui/screens/account/account_button.h"
#include "ui/screens/entry/account_button.h"
#include "ui/screens/entry/idle_screen.h"
#include "ui/screens/session/demo_session.h"

#include <QApplication>

#include <algorithm>

#include <gtest/gtest.h>

namespace zv {
namespace {

struct NoRoom : ArtistRoomBackend {
    Task<> join(ZVRoomInvite, QString) override { co_return; }
    void bye() override {}
    void setOnEvent(RoomEventHandler) override {}
};

/// An idle model that nothing will be typed into.
struct IdleModel {
    GuestJoin guest{std::make_shared<NoRoom>(), [](const QString&) {}};
    ArtistIdle idle{guest, [] { return std::nullopt; }, [](const QString&) {}};
};

/// The header's buttons that show, leading to trailing.
std::vector<QWidget*> shownButtons(QWidget* root, const QStringList& names) {
    std::vector<QWidget*> found;
    for (const QString& name : names) {
        QWidget* button = test::findNamed(root, name);
        if (button && button->isVisibleTo(root)) found.push_back(button);
    }
    std::ranges::sort(found, {}, [root](QWidget* button) { return button->mapTo(root, QPoint()).x(); });
    return found;
}

QWidget* openMenu(QWidget* button) {
    static_cast<Button*>(button)->click();
    test::settleViews();
    return QApplication::activePopupWidget();
}

TEST(ArtistAccountButton, IsTheKitsButtonOnlyWhileSignedInAndTakesNoSpaceOtherwise) {
    IdleModel model;
    const auto signedIn = ZVAccountHub::preview(ZVAppKind::artist, true, false, 0);
    const auto signedOut = ZVAccountHub::preview(ZVAppKind::artist, false, false, 0);
    const ZVAccountStrings& texts = ZVAccountStrings::forLang(ZVLang::en);
    const L10n t(ZVLang::en);
    const struct {
        const char* name;
        ZVAccountHub* hub;
        bool shows;
    } cases[] = {
        {"no hub", nullptr, false}, {"signed out", signedOut.get(), false}, {"signed in", signedIn.get(), true}};
    std::optional<int> settingsEdge;
    for (const auto& [name, hub, shows] : cases) {
        SCOPED_TRACE(name);
        auto* screen = new ArtistIdleScreen(model.idle, t, {.openArtistSettings = [] {}, .artistAccount = hub});
        test::ViewHost host(screen, QSize(1024, 640));
        test::settleViews();
        auto* account = screen->findChild<ArtistAccountButton*>();
        ASSERT_TRUE(account);
        EXPECT_EQ(account->isVisibleTo(screen), shows);
        EXPECT_EQ(account->findChild<ZVAccountButton*>() != nullptr, hub != nullptr);
        const std::vector<QWidget*> buttons = shownButtons(screen, {texts.account, t(K::settings)});
        ASSERT_EQ(buttons.size(), shows ? 2U : 1U);
        // The settings button keeps its place at the trailing edge, and the account button sits 16 points before it.
        const QWidget* settings = buttons.back();
        const int edge = settings->mapTo(screen, QPoint(settings->width(), 0)).x();
        EXPECT_EQ(edge, settingsEdge.value_or(edge));
        settingsEdge = edge;
        if (shows) {
            EXPECT_EQ(buttons.front()->mapTo(screen, QPoint(buttons.front()->width(), 0)).x() + 16,
                      settings->mapTo(screen, QPoint()).x());
        }
    }
}

TEST(ArtistAccountButton, ItsMenuOpensTheAccountSettingsOrWithoutThatActionOnlyCloses) {
    const auto hub = ZVAccountHub::preview(ZVAppKind::artist, true, false, 0);
    const ZVAccountStrings& texts = ZVAccountStrings::forLang(ZVLang::en);
    for (const bool withAction : {true, false}) {
        SCOPED_TRACE(withAction ? "with an action" : "without one");
        int opened = 0;
        PerformerEnvironment environment{.artistAccount = hub.get()};
        if (withAction) environment.openArtistAccount = [&opened] { ++opened; };
        test::ViewHost host(new ArtistAccountButton(L10n(ZVLang::en), environment));
        test::settleViews();
        QWidget* menu = openMenu(test::findNamed(&host, texts.account));
        ASSERT_TRUE(menu);
        EXPECT_TRUE(test::findNamed(menu, hub->session().user()->name));
        ASSERT_TRUE(test::findNamed(menu, texts.signOut));
        static_cast<Button*>(test::findNamed(menu, texts.accountSettings))->click();
        test::settleViews();
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_EQ(opened, withAction ? 1 : 0);
        EXPECT_TRUE(hub->isSignedIn());
    }
}

TEST(ArtistAccountButton, BothHeadersArePicturedSignedInAndOutInBothLanguages) {
    IdleModel model;
    for (const ZVLang lang : kAllLangs) {
        const bool ru = lang == ZVLang::ru;
        const ZVAccountStrings& texts = ZVAccountStrings::forLang(lang);
        for (const bool in : {true, false}) {
            const auto hub = ZVAccountHub::preview(ZVAppKind::artist, in, ru, 0);
            const QString state = in ? "in" : "out";
            const L10n t(lang);
            const PerformerEnvironment environment{.openArtistSettings = [] {}, .artistAccount = hub.get()};
            {
                ArtistIdleScreen screen(model.idle, t, environment);
                const QSize size(1024, 640);
                const QString file = QString("entry/idle-account-%1.%2.png").arg(state, rawValue(lang));
                const auto picture = ZVRender::image(screen, size);
                ASSERT_TRUE(picture);
                EXPECT_TRUE(picture->image().save(QString::fromStdString(test::artifactPath(file.toStdString()))));
                EXPECT_EQ(ZVRender::truncation(screen, size), std::nullopt) << file.toStdString();
                EXPECT_EQ(test::findNamed(&screen, texts.account)->isVisibleTo(&screen), in);
            }

            test::DemoSession s("Tarvin Oke", true);
            s.environment = environment;
            s.environment.accountButton = [t, environment] { return new ArtistAccountButton(t, environment); };
            std::unique_ptr<PerformerScreen> screen(s.makeScreen(L10n(lang, "Tarvin Oke")));
            const QSize size(1280, 800);
            const QString file = QString("entry/session-account-%1.%2.png").arg(state, rawValue(lang));
            const auto picture = ZVRender::image(*screen, size);
            ASSERT_TRUE(picture);
            EXPECT_TRUE(picture->image().save(QString::fromStdString(test::artifactPath(file.toStdString()))));
            QWidget* button = test::findNamed(screen.get(), texts.account);
            ASSERT_TRUE(button);
            EXPECT_EQ(button->isVisibleTo(screen.get()), in);
        }
    }
}

/// A hub over the stand-in account service, signed out at first.
class FollowsTheHub : public test::ServiceFixture {
protected:
    [[nodiscard]] bool start() {
        if (!startService()) return false;
        service->accounts.addAccount("anna@example.org", "correct horse", "Anna");
        session = newAccountSession("header");
        hub = std::make_unique<ZVAccountHub>(
            ZVAccountHub::Parts{.session = session, .locale = [] { return ZVLocale::en; }, .clock = clock, .log = log});
        return true;
    }

    std::shared_ptr<ZVAccountSession> session;
    std::unique_ptr<ZVAccountHub> hub;
};

TEST_F(FollowsTheHub, BothHeadersShowTheButtonOnSignInAndLoseItOnSignOut) {
    if (!start()) return;
    const QString account = ZVAccountStrings::forLang(ZVLang::en).account;
    IdleModel model;
    const PerformerEnvironment environment{.openArtistSettings = [] {}, .artistAccount = hub.get()};
    test::ViewHost idle(new ArtistIdleScreen(model.idle, L10n(ZVLang::en), environment), QSize(1024, 640));
    test::DemoSession s;
    s.environment = environment;
    s.environment.accountButton = [environment] { return new ArtistAccountButton(L10n(ZVLang::en), environment); };
    s.open();
    const auto shown = [&] {
        return std::pair{!shownButtons(&idle, {account}).empty(), !shownButtons(s.screen, {account}).empty()};
    };
    test::settleViews();
    EXPECT_EQ(shown(), std::pair(false, false));

    test::await(session->login("anna@example.org", "correct horse"));
    ASSERT_TRUE(test::spinUntil([&] { return shown() == std::pair(true, true); }));
    EXPECT_TRUE(openMenu(test::findNamed(s.screen, account)));
    hub->signOut();
    ASSERT_TRUE(test::spinUntil([&] { return shown() == std::pair(false, false); }));
    EXPECT_FALSE(QApplication::activePopupWidget()) << "the menu goes with its button";
    EXPECT_TRUE(requestsReach("/v1/auth/logout", 1));
}

} // namespace
} // namespace zv
