#include "e2e/app/account_menu.h"

#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

const QString kMain = "ZOLVANE";
const QString kSettings = "Settings";

} // namespace

Wanted headerAccountButton() {
    return Wanted("Account").inWindow(kMain);
}

void openFromTheAccountTab(RunningApplication& app, const QString& button) {
    app.click(Wanted("Settings").withRole("push button").inWindow(kMain));
    app.click(Wanted("Account").withRole("push button").inWindow(kSettings));
    app.click(Wanted(button).withRole("push button").inWindow(kSettings));
}

bool signInFromTheAccountTab(RunningApplication& app, const QString& email, const QString& password) {
    openFromTheAccountTab(app, "Sign In");
    const Wanted emailField = Wanted("Email").withRole("text").inWindow(kAccountDialog);
    if (!app.waitFor(emailField)) return false;
    app.click(emailField);
    app.type(email.toStdString());
    app.click(Wanted("Password").withRole("text").inWindow(kAccountDialog));
    app.type(password.toStdString());
    app.key("Return");
    if (!app.waitUntilGone(kAccountDialog)) return false;
    return closeTheSettingsWindow(app);
}

bool closeTheSettingsWindow(RunningApplication& app) {
    // As a person would close it, leaving the main window free: the settings gear toggles a window in front, and
    // which window was in front after a popup of the main window's had closed is the window manager's to say.
    const Wanted tab = Wanted("Account").withRole("push button").inWindow(kSettings);
    app.click(tab);
    app.key("Escape");
    return app.waitUntilGone(tab);
}

void signOutFromTheHeader(RunningApplication& app, const PrivateDisplay& display) {
    const QRect button = app.control(headerAccountButton()).frame;
    const QPoint point(button.center().x() - 82, button.bottom() + 112);
    const std::array<int, 3> before = app.colorAt(point);
    app.click(headerAccountButton());
    ASSERT_TRUE(waitUntil([&] { return app.colorAt(point) != before; })) << "the menu opens over the window";
    app.moveTo(point);
    display.xdotool({"click", "1"});
}

} // namespace zv::test
