// The account in the real program: the settings window's account tab and the sign-in dialog that it opens, the
// header's button and its menu while someone is signed in, and Google's return through the browser and a second
// launch.

#include "e2e/app/account_menu.h"
#include "os/files.h"
#include "os/folders.h"
#include "runtime/net/http_session.h"
#include "standins/service/identity_routes.h"
#include "standins/service/service.h"
#include "support/app/running_application.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"
#include "support/system/private_keyring.h"

#include <gmock/gmock.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <QUrlQuery>

#include <filesystem>

namespace zv::test {
namespace {

using standin::IdentityRoutes;
using standin::Service;

const QString kVera = "vera@example.org";
const QString kDialog = kAccountDialog;
const char* const kApiHosts[] = {Service::kApi, Service::kSecondApi, Service::kRegionalApi, Service::kBackupApi};
const QString kClient = "1234-abc.apps.googleusercontent.com";

class Account : public testing::Test {
protected:
    /// `prepare` readies the service before the program starts. Without a keyring, the desktop's bus has nobody
    /// to keep secrets.
    enum class Keyring { present, absent };
    [[nodiscard]] bool start(EnvironmentChanges environment = {}, const std::function<void()>& prepare = {},
                             Keyring secrets = Keyring::present) {
        if (!inOwnNamespaces(Service::hosts())) return false;
        service.emplace();
        if (prepare) prepare();
        bus.emplace();
        if (secrets == Keyring::present) keyring.emplace(*bus);
        environment["ZOLVANE_SERVICE_PROFILE"] = service->profileFile().string();
        app.emplace(display, Command{"--demo", "--sim-card"}, environment);
        return true;
    }

    [[nodiscard]] Wanted field(const char* name) const { return Wanted(name).withRole("text").inWindow(kDialog); }
    [[nodiscard]] Wanted inDialog(const char* name) const { return Wanted(name).inWindow(kDialog); }
    [[nodiscard]] std::size_t requestsTo(const QString& path) { return service->server.requests(path).size(); }

    std::optional<Service> service;
    std::optional<PrivateBus> bus;
    std::optional<PrivateKeyring> keyring;
    const PrivateDisplay display;
    std::optional<RunningApplication> app;
};

TEST_F(Account, CreatesAnAccountSignsOutFromTheHeaderResetsThePasswordAndSignsIn) {
    if (!start()) return;
    EXPECT_FALSE(app->find(headerAccountButton())) << "signed out, the header has no account button";
    openFromTheAccountTab(*app, "Create Account");
    ASSERT_TRUE(app->waitFor(field("Name")));
    app->click(field("Name"));
    app->type("Vera");
    app->key("Tab");
    app->type(kVera.toStdString());
    app->key("Tab");
    app->type("ten chars!");
    app->key("Return");
    ASSERT_TRUE(app->waitFor(inDialog("Check your email")));
    app->type(service->accounts.mailedCode(kVera).toStdString());
    ASSERT_TRUE(app->waitUntilGone(kDialog));
    EXPECT_TRUE(service->accounts.account(kVera)->verified);
    ASSERT_TRUE(app->waitFor(headerAccountButton())) << "the header's button comes with the sign-in";
    display.saveScreenshot(artifactPath("app/account-created.png"));
    ASSERT_TRUE(closeTheSettingsWindow(*app));

    signOutFromTheHeader(*app, display);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/v1/auth/logout") == 1; }));
    EXPECT_TRUE(app->waitUntilGone(headerAccountButton())) << "and goes with the sign-out";
    openFromTheAccountTab(*app, "Sign In");
    ASSERT_TRUE(app->waitFor(inDialog("Forgot password?")));
    app->click(inDialog("Forgot password?"));
    ASSERT_TRUE(app->waitFor(inDialog("Send code")));
    app->click(field("Email"));
    app->type(kVera.toStdString());
    app->key("Return");
    ASSERT_TRUE(app->waitFor(inDialog("Check your email")));
    app->type(service->accounts.mailedCode(kVera, "reset_password").toStdString());
    ASSERT_TRUE(app->waitFor(field("New password")));
    app->click(field("New password"));
    app->type("a new password");
    app->click(field("Confirm password"));
    app->type("a new password");
    app->key("Return");
    ASSERT_TRUE(app->waitUntilGone(kDialog));

    ASSERT_TRUE(app->waitFor(headerAccountButton()));
    ASSERT_TRUE(closeTheSettingsWindow(*app));
    signOutFromTheHeader(*app, display);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/v1/auth/logout") == 2; }));
    EXPECT_TRUE(app->waitUntilGone(headerAccountButton()));
    openFromTheAccountTab(*app, "Sign In");
    ASSERT_TRUE(app->waitFor(field("Email")));
    app->click(field("Email"));
    app->type(kVera.toStdString());
    app->click(field("Password"));
    app->type("a new password");
    for (const char* host : kApiHosts) service->takeDown(host);
    app->key("Return");
    ASSERT_TRUE(app->waitFor(inDialog("Try Again")));
    EXPECT_TRUE(app->find(inDialog("Can’t reach Vantrell")));
    display.saveScreenshot(artifactPath("app/account-unreachable.png"));
    for (const char* host : kApiHosts) service->bringUp(host);
    app->key("Return");
    EXPECT_TRUE(app->waitUntilGone(kDialog));
    EXPECT_EQ(requestsTo("/v1/auth/login"), 1);
    EXPECT_TRUE(app->waitFor(headerAccountButton()));
}

// The service signs the performer in, but nothing on this desktop can keep the sign-in: the form says so, and not
// that the service failed.
TEST_F(Account, WithoutAKeyringASignInSaysThatThisComputerCouldNotKeepIt) {
    const char* const password = "ten chars!";
    if (!start({}, [&] { service->accounts.addAccount(kVera, password, "Vera"); }, Keyring::absent)) return;
    openFromTheAccountTab(*app, "Sign In");
    ASSERT_TRUE(app->waitFor(field("Email")));
    app->click(field("Email"));
    app->type(kVera.toStdString());
    app->click(field("Password"));
    app->type(password);
    app->key("Return");
    EXPECT_TRUE(app->waitFor(Wanted::containing("Couldn’t save the sign-in on this computer").inWindow(kDialog)))
        << "the storage's own text";
    EXPECT_FALSE(app->find(Wanted::containing("Something went wrong on our side").inWindow(kDialog)));
    EXPECT_TRUE(app->find(kDialog)) << "and the form stays, to try again once there is a keyring";
    EXPECT_TRUE(app->log().contains("вход паролем: fail storageFailed")) << app->log().toStdString();
    display.saveScreenshot(artifactPath("app/account-no-keyring.png"));
}

// A service that takes every connection and never answers: the form gives up on each endpoint in turn and says that it
// cannot reach the service, with Try Again, while the person still waits at it; in either language.
TEST_F(Account, ASignInThatTheServiceNeverAnswersSaysThatItCannotBeReached) {
    const char* const password = "ten chars!";
    const auto silence = [&] {
        service->accounts.addAccount(kVera, password, "Vera");
        service->server.addFault({.path = "/v1/auth/login", .kind = standin::Fault::Kind::silence});
    };
    if (!start({}, silence)) return;
    const struct {
        const char* language;
        const char* settings;
        const char* accountTab;
        const char* signIn;
        const char* email;
        const char* password;
        const char* unreachable;
        const char* tryAgain;
    } languages[] = {
        {"en", "Settings", "Account", "Sign In", "Email", "Password", "Can’t reach Vantrell", "Try Again"},
        {"ru", "Настройки", "Аккаунт", "Войти в аккаунт", "Почта", "Пароль", "Нет связи с Vantrell", "Повторить"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        if (std::string_view(l.language) != "en") {
            app.reset();
            app.emplace(display, Command{"--demo", "--sim-card"},
                        EnvironmentChanges{{"ZOLVANE_SERVICE_PROFILE", service->profileFile().string()},
                                           {"PERFORMER_LANG", l.language}});
        }
        const std::size_t asked = requestsTo("/v1/auth/login");
        app->click(Wanted(l.settings).withRole("push button").inWindow("ZOLVANE"));
        app->click(Wanted(l.accountTab).withRole("push button").inWindow(l.settings));
        app->click(Wanted(l.signIn).withRole("push button").inWindow(l.settings));
        const Wanted email = Wanted(l.email).withRole("text").inWindow(kDialog);
        ASSERT_TRUE(app->waitFor(email));
        app->click(email);
        app->type(kVera.toStdString());
        app->click(Wanted(l.password).withRole("text").inWindow(kDialog));
        app->type(password);
        app->key("Return");
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/v1/auth/login") > asked; }));
        display.saveScreenshot(artifactPath(std::string("app/account-signing-in-") + l.language + ".png"));
        EXPECT_TRUE(app->waitFor(Wanted::containing(l.unreachable).inWindow(kDialog)));
        EXPECT_TRUE(app->find(Wanted(l.tryAgain).inWindow(kDialog)));
        EXPECT_EQ(requestsTo("/v1/auth/login"), asked + 3) << "every endpoint once";
        display.saveScreenshot(artifactPath(std::string("app/account-unreachable-") + l.language + ".png"));
    }
}

/// The browser: it records every page that it is asked to open, for the test to load.
class Browser {
public:
    Browser() {
        const std::filesystem::path opener = folder_.path() / "xdg-open";
        EXPECT_FALSE(
            os::writeFileAtomically(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n"));
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }

    /// Put first in the program's PATH, so that it is the desktop's opener.
    [[nodiscard]] std::string folder() const { return folder_.path(); }

    /// Waits for the next page that the program opens, loads it and gives the link that it sends the browser back to.
    [[nodiscard]] QString nextCallback() {
        QString page;
        EXPECT_TRUE(waitUntil([&] {
            const QStringList opened = QString::fromStdString(os::readFile(folder_.path() / "opened").value_or(""))
                                           .split('\n', Qt::SkipEmptyParts);
            if (opened.size() <= seen_) return false;
            page = opened[seen_++];
            return true;
        }));
        if (page.isEmpty()) return {};
        const HttpResponse answer = await(HttpSession().data({.url = QUrl(page)}));
        const QByteArray refresh = answer.headers.value("Refresh").value_or("");
        return QString::fromUtf8(refresh.mid(refresh.indexOf("url=") + 4));
    }

private:
    TempFolder folder_;
    qsizetype seen_ = 0;
};

/// Hands a link to the running program, as the desktop does when the browser opens it.
int launchWith(const QString& link, const std::filesystem::path& profile) {
    return runCommand({RunningApplication::builtProgram(), link.toStdString()}, {{"ZOLVANE_SERVICE_PROFILE", profile}})
        .status;
}

/// Finds the handler of the link's scheme through the desktop's associations, and runs its entry's command.
int launchAsTheDesktopWould(const QString& link, const std::filesystem::path& profile) {
    const QString scheme = link.left(link.indexOf(':'));
    const QString entry = "com.vantrell.zolvane.performer.SignIn.desktop";
    // The program registers it at its start, without waiting for the desktop's tool.
    EXPECT_TRUE(waitUntil([&] {
        return QString::fromStdString(
                   runCommand({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme.toStdString()}).output)
                   .trimmed() == entry;
    }));
    const std::string text =
        os::readFile(os::folder(os::Folder::data) / "applications" / entry.toStdString()).value_or("");
    const QString command = QString::fromStdString(text).section("Exec=", 1).section('\n', 0, 0);
    EXPECT_TRUE(command.startsWith('"') && command.endsWith("\" %u")) << command.toStdString();
    const std::string program = command.section('"', 1, 1).toStdString();
    return runCommand({program, link.toStdString()}, {{"ZOLVANE_SERVICE_PROFILE", profile}}).status;
}

QString withState(const QString& callback, const QString& state) {
    QUrl url(callback);
    QUrlQuery query(url);
    query.removeAllQueryItems("state");
    query.addQueryItem("state", state);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

TEST_F(Account, SignsInWithGoogleThroughTheBrowserAndASecondLaunchAndRefusesAForgedOrLateReturn) {
    Browser browser;
    IdentityRoutes* identity = nullptr;
    const bool started = start({{"PATH", browser.folder() + ":" + std::getenv("PATH")}}, [&] {
        service->amendProfile({{"google_client_id", kClient.toStdString()}});
        identity = &service->add<IdentityRoutes>(service->accounts, kClient);
        identity->signInAs(kVera, "Vera Sh.");
    });
    if (!started) return;

    openFromTheAccountTab(*app, "Sign In");
    const Wanted google = inDialog("Continue with Google");
    ASSERT_TRUE(app->waitFor(google));
    app->click(google);
    const QString callback = browser.nextCallback();
    ASSERT_TRUE(callback.startsWith("com.googleusercontent.apps.1234-abc:/oauth2redirect?")) << callback.toStdString();

    // The desktop hands it over by the bus, to the entry that takes the scheme.
    QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromStdString(bus->address()), "desktop");
    QDBusMessage open =
        QDBusMessage::createMethodCall("com.vantrell.zolvane.performer.SignIn",
                                       "/com/vantrell/zolvane/performer/SignIn", "org.freedesktop.Application", "Open");
    open << QStringList{withState(callback, "forged-state-of-22-chr")} << QVariantMap{};
    EXPECT_EQ(desktop.call(open).type(), QDBusMessage::ReplyMessage);
    QDBusConnection::disconnectFromBus("desktop");
    ASSERT_TRUE(app->waitFor(Wanted::containing("That sign-in didn’t work").inWindow(kDialog)))
        << "the forged return ends the sign-in";
    EXPECT_EQ(launchWith(callback, service->profileFile()), 0);
    EXPECT_TRUE(app->waitForLog("ответ Google без ожидающего входа отброшен")) << "the real one comes too late";
    EXPECT_EQ(identity->tokensIssued(), 0);
    EXPECT_FALSE(app->log().contains("links from the desktop"));
    EXPECT_TRUE(app->find(kDialog));

    app->click(google);
    // This time the return goes where the desktop says that the scheme is handled, as a browser sends it.
    EXPECT_EQ(launchAsTheDesktopWould(browser.nextCallback(), service->profileFile()), 0);
    ASSERT_TRUE(app->waitUntilGone(kDialog)) << identity->lastRefusal().toStdString();
    EXPECT_EQ(identity->tokensIssued(), 1);
    EXPECT_EQ(service->accounts.account(kVera)->name, "Vera Sh.");
    EXPECT_FALSE(app->log().contains(callback)) << "the code stays out of the log";
}

} // namespace
} // namespace zv::test
