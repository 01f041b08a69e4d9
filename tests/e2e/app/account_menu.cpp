#include "e2e/app/account_menu.h"

#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv::test {

void chooseFromAccountMenu(RunningApplication& app, const PrivateDisplay& display, AccountRow row) {
    const QRect button = app.control("Account").frame;
    const auto [x, y] = [&]() -> std::pair<int, int> {
        switch (row) {
        // Beside the label, whose letters may have the colour of the window below.
        case AccountRow::signIn: return {button.center().x() - 60, button.bottom() + 62};
        case AccountRow::createAccount: return {button.center().x(), button.bottom() + 99};
        case AccountRow::signOut: return {button.center().x() - 82, button.bottom() + 112};
        }
        return {};
    }();
    const QPoint point(x, y);
    const std::array<int, 3> before = app.colorAt(point);
    app.click("Account");
    ASSERT_TRUE(waitUntil([&] { return app.colorAt(point) != before; })) << "the menu opens over the window";
    app.moveTo(point);
    display.xdotool({"click", "1"});
}

bool signInFromTheHeader(RunningApplication& app, const PrivateDisplay& display, const QString& email,
                         const QString& password) {
    chooseFromAccountMenu(app, display, AccountRow::signIn);
    const Wanted emailField = Wanted("Email").withRole("text").inWindow(kAccountDialog);
    if (!app.waitFor(emailField)) return false;
    app.click(emailField);
    app.type(email.toStdString());
    app.click(Wanted("Password").withRole("text").inWindow(kAccountDialog));
    app.type(password.toStdString());
    app.key("Return");
    return app.waitUntilGone(kAccountDialog);
}

} // namespace zv::test
