#include "session/account/account_hub.h"

#include "runtime/keyring/secure_store.h"
#include "services/account/service_fixture.h"
#include "services/signin/google_sign_in.h"
#include "standins/profile/profile_routes.h"
#include "standins/service/identity_routes.h"
#include "support/basics/build_paths.h"
#include "support/views/view_host.h"
#include "ui/screens/account/account_tab_view.h"
#include "ui/screens/account/session_banner.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace zv {
namespace {

using test::await;
using Step = ZVSignInModel::Step;

const QString kClient = "77-hub.apps.googleusercontent.com";

class AccountHub : public test::ServiceFixture {
protected:
    [[nodiscard]] bool start() {
        if (!startService()) return false;
        service->accounts.addAccount("anna@example.org", "correct horse", "Anna");
        service->amendProfile({{"google_client_id", kClient.toStdString()}});
        session = newAccountSession("hub");
        google = std::make_shared<ZVGoogleIdentityProvider>(*ZVGoogleConfig::fromClientID(kClient),
                                                            [](const QUrl&) { return true; });
        hub = std::make_unique<ZVAccountHub>(ZVAccountHub::Parts{
            .session = session, .locale = [] { return ZVLocale::ru; }, .google = google, .clock = clock, .log = log});
        return true;
    }

    std::shared_ptr<ZVAccountSession> session;
    std::shared_ptr<ZVGoogleIdentityProvider> google;
    std::unique_ptr<ZVAccountHub> hub;
};

TEST_F(AccountHub, OffersGoogleOnlyOnceTheServiceTakesIt) {
    if (!start()) return;
    hub->refreshProviders();
    ASSERT_TRUE(requestsReach("/v1/auth/google", 1));
    test::drain();
    EXPECT_EQ(hub->providers().google, nullptr);

    service->add<standin::IdentityRoutes>(service->accounts, kClient);
    hub->refreshProviders();
    ASSERT_TRUE(test::spinUntil([&] { return hub->providers().google != nullptr; }));
    EXPECT_EQ(hub->beginWindowSignIn(Step::signIn)->providers().google, google);
}

TEST_F(AccountHub, EndsTheWindowSignInWhenTheModelSignsIn) {
    if (!start()) return;
    std::optional<bool> ended;
    hub->onWindowSignInEnded = [&](bool signedIn) { ended = signedIn; };
    const auto model = hub->beginWindowSignIn(Step::create);
    EXPECT_EQ(model->locale, ZVLocale::ru);
    EXPECT_EQ(hub->beginWindowSignIn(Step::signIn), model) << "a second request reuses the open sign-in";
    EXPECT_EQ(model->step(), Step::signIn);
    EXPECT_TRUE(hub->showsWindowSignIn());

    model->email = "anna@example.org";
    model->password = "correct horse";
    await(model->submit());
    EXPECT_EQ(ended, true);
    EXPECT_EQ(hub->windowSignIn(), nullptr);
    EXPECT_FALSE(hub->showsWindowSignIn());
    EXPECT_TRUE(hub->isSignedIn());

    hub->signOut();
    ASSERT_TRUE(test::spinUntil([&] { return !hub->isSignedIn(); }));
}

TEST_F(AccountHub, EndsALeftoverWindowSignInOnceTheSessionIsSignedInElsewhere) {
    if (!start()) return;
    std::optional<bool> ended;
    hub->onWindowSignInEnded = [&](bool signedIn) { ended = signedIn; };
    const auto model = hub->beginWindowSignIn(Step::signIn);
    ASSERT_TRUE(hub->showsWindowSignIn());

    // As the dialog or a returning browser would: the window's own form never submits.
    await(session->login("anna@example.org", "correct horse"));
    EXPECT_TRUE(hub->isSignedIn());
    EXPECT_EQ(ended, true);
    EXPECT_EQ(hub->windowSignIn(), nullptr);
    EXPECT_FALSE(model->busy());
}

TEST_F(AccountHub, TakesOnlyItsOwnCallbacksAndDropsOnesThatNobodyAwaits) {
    if (!start()) return;
    EXPECT_FALSE(hub->handleCallback("zolvane://join?invite=abc")) << "an invite goes on to the session";
    EXPECT_TRUE(hub->handleCallback("com.googleusercontent.apps.77-hub:/oauth2redirect?code=x&state=y"));
    EXPECT_TRUE(lines.contains("вход: ответ Google без ожидающего входа отброшен"));
}

TEST_F(AccountHub, TellsTheSyncLineOfTheAttachedProfile) {
    if (!start()) return;
    EXPECT_EQ(hub->syncLine(), std::nullopt);
    service->add<standin::ProfileRoutes>(service->accounts);
    test::TempFolder folder;
    auto store = std::make_shared<ZVProfileStore>(folder / "profile.json", clock, log);
    hub->attachProfile(ZVAppKind::artist, {}, store, nullptr, 1.0, ZVApiRoute::fixed(ZVAccountConfig::baseURL()));
    await(session->login("anna@example.org", "correct horse"));
    ASSERT_TRUE(test::spinUntil([&] { return hub->syncLine() && hub->syncLine()->time.has_value(); }));
    EXPECT_EQ(hub->syncLine()->kind, ZVAccountHub::SyncLine::Kind::synced);

    const ZVAccountStrings& english = ZVAccountStrings::forLang(ZVLang::en);
    const std::pair<double, const char*> ages[] = {{10, "Synced just now"}, {300, "Synced 5 min ago"}};
    for (const auto& [ago, text] : ages) {
        EXPECT_EQ(syncLineText({.time = 1000}, 1000 + ago, english), text);
    }
    EXPECT_EQ(syncLineText({.kind = ZVAccountHub::SyncLine::Kind::offline}, 0, english), "Waiting for the network");
}

TEST_F(AccountHub, SignsInThroughItsDialogAndClosesIt) {
    if (!start()) return;
    hub->openSignIn(true);
    test::settleViews();
    QDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<QDialog*>(widget); shown && shown->isVisible()) dialog = shown;
    }
    ASSERT_NE(dialog, nullptr);
    const QPointer<QDialog> alive(dialog);
    const auto form = dialog->findChildren<QLineEdit*>();
    ASSERT_FALSE(form.isEmpty());
    hub->openSignIn(false); // the open one moves to the sign-in page
    test::settleViews();
    const auto entries = dialog->findChildren<QLineEdit*>();
    const auto named = [&](const QString& name) {
        for (QLineEdit* entry : entries) {
            if (entry->accessibleName() == name && entry->isVisibleTo(dialog)) return entry;
        }
        return static_cast<QLineEdit*>(nullptr);
    };
    ASSERT_NE(named("Почта"), nullptr);
    QTest::keyClicks(named("Почта"), "anna@example.org");
    QTest::keyClicks(named("Пароль"), "correct horse");
    QTest::keyClick(named("Пароль"), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return hub->isSignedIn(); }));
    EXPECT_TRUE(test::spinUntil([&] {
        test::drain();
        return alive.isNull() || !alive->isVisible();
    }));
}

TEST_F(AccountHub, KeepsThePhotoOnThisComputerUntilSignInAndThenOnTheAccount) {
    if (!start()) return;
    std::optional<QByteArray> kept;
    hub->attachLocalPhoto({.load = [&]() -> std::optional<QByteArray> { return kept; },
                           .save =
                               [&](const QByteArray& jpeg) {
                                   kept = jpeg;
                                   return true;
                               },
                           .remove = [&] { kept.reset(); }});
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    hub->photo().save(picture);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(hub->photo().image().size(), QSize(512, 512)) << "square, cut from the middle";

    await(session->login("anna@example.org", "correct horse"));
    EXPECT_FALSE(hub->photo().exists()) << "the account has none yet";
    hub->photo().save(picture);
    ASSERT_TRUE(test::spinUntil([&] { return hub->photo().exists() && !hub->photo().busy(); }));
    EXPECT_EQ(service->accounts.account("anna@example.org")->avatarVersion, 1);
    hub->photo().remove();
    ASSERT_TRUE(test::spinUntil([&] { return !hub->photo().exists() && !hub->photo().busy(); }));
    EXPECT_TRUE(service->accounts.account("anna@example.org")->avatar.isEmpty());
    EXPECT_TRUE(kept.has_value()) << "this computer's photo stays for the next guest";
}

TEST_F(AccountHub, BannersAnEndedSessionUntilDismissedOrSignedInAgain) {
    if (!start()) return;
    await(session->login("anna@example.org", "correct horse"));
    service->accounts.revokeSessions("anna@example.org");
    clock.advance(3000); // the token is due, so the refresh finds out
    session->startBackgroundRefresh();
    ASSERT_TRUE(test::spinUntil([&] { return hub->expiry().has_value(); }));

    for (const ZVLang lang : {ZVLang::en, ZVLang::ru}) {
        auto* page = new View;
        page->setFixedSize(560, 120);
        QWidget* banner = zvSessionBanner(page, *hub, ZVAccountStrings::forLang(lang), 16);
        test::ViewHost host(page);
        test::settleViews();
        EXPECT_TRUE(banner->isVisible());
        EXPECT_GE(banner->x(), 0) << "it fits its host";
        host.picture(2).save(QString::fromStdString(
            test::artifactPath("gallery/account-banner." + rawValue(lang).toStdString() + "@2x.png").string()));
    }
    hub->dismissExpiry();
    EXPECT_EQ(hub->expiry(), std::nullopt);
    await(session->login("anna@example.org", "correct horse"));
    EXPECT_TRUE(hub->isSignedIn());
}

} // namespace
} // namespace zv
