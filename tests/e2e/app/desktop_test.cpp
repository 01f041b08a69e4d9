#include "support/app/running_application.h"
#include "support/basics/build_paths.h"
#include "support/basics/wait.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

namespace zv::test {
namespace {

/// GNOME's store in a file of the private home, so that no desktop service has to run.
const EnvironmentChanges kGnome{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"GSETTINGS_BACKEND", "keyfile"}};

void chooseOnGnome(const std::string& action) {
    mustRun({"gsettings", "set", "org.gnome.desktop.wm.preferences", "action-double-click-titlebar", action}, kGnome);
}

TEST(MainWindow, AHeaderDoubleClickDoesWhatTheDesktopChoseAtThatMoment) {
    const PrivateDisplay display;
    chooseOnGnome("minimize");
    RunningApplication app(display, {"--demo", "--sim-card"}, kGnome);
    const Wanted brand = Wanted::containing("kHz").withRole("label").inWindow("ZOLVANE"); // the header's info
    const auto state = [&] { return mustRun({"xprop", "-id", app.windowID(), "WM_STATE", "_NET_WM_STATE"}); };
    const auto minimized = [&] { return state().find("Iconic") != std::string::npos; };

    app.click(brand, 2);
    ASSERT_TRUE(waitUntil(minimized)) << state();
    display.xdotool({"windowactivate", "--sync", app.windowID()});
    ASSERT_TRUE(waitUntil([&] { return !minimized(); }));

    chooseOnGnome("none");
    app.click(brand, 2);
    chooseOnGnome("minimize");
    app.click(brand, 2);
    // The window manager takes the two requests in order: a zoom by the first would show by now.
    ASSERT_TRUE(waitUntil(minimized)) << state();
    EXPECT_EQ(state().find("MAXIMIZED"), std::string::npos) << "\"none\" did nothing";
}

/// A screen, and the language that the program speaks on it.
struct Place {
    int width;
    int height;
    bool russian;

    [[nodiscard]] std::string name() const {
        return std::to_string(width) + "x" + std::to_string(height) + (russian ? "-ru" : "-en");
    }
};

/// Where a window's inside is on the screen.
QRect placeOf(const std::string& window) {
    const QString info = QString::fromStdString(mustRun({"xwininfo", "-id", window}));
    const auto number = [&](const char* name) {
        return QRegularExpression(QString("%1:\\s*(-?\\d+)").arg(name)).match(info).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

/// The same with the window manager's frame around it.
QRect framedPlaceOf(const std::string& window) {
    const QString extents = QString::fromStdString(mustRun({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}));
    const QStringList sides = extents.section('=', 1).split(',', Qt::SkipEmptyParts);
    const auto side = [&](int index) { return sides.size() == 4 ? sides[index].trimmed().toInt() : 0; };
    return placeOf(window).adjusted(-side(0), -side(2), side(1), side(3));
}

testing::AssertionResult inside(const QRect& screen, const QRect& window) {
    if (screen.contains(window)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << window.x() << "," << window.y() << " " << window.width() << "x"
                                       << window.height() << " is not inside the screen";
}

class EveryWindow : public testing::TestWithParam<Place> {};

TEST_P(EveryWindow, FitsTheScreenKeepsItsTabsInPlaceAndCentresTheSignInForm) {
    const Place place = GetParam();
    const PrivateDisplay display(place.width, place.height);
    RunningApplication app(display, {"--demo", "--sim-card"}, {{"PERFORMER_LANG", place.russian ? "ru" : "en"}});
    const QRect screen(0, 0, place.width, place.height);
    const auto say = [&](const char* english, const char* russian) { return place.russian ? russian : english; };
    const auto picture = [&](const std::string& what) {
        display.saveScreenshot(artifactPath("app/windows/" + place.name() + "-" + what + ".png"));
    };
    // Its least width may put its borders beyond the sides of a small screen, but its title bar stays on it.
    const QRect main = framedPlaceOf(app.windowID());
    EXPECT_TRUE(inside(screen.adjusted(-2, 0, 2, 0), main));
    picture("main");

    const QString settings = say("Settings", "Настройки");
    const auto tab = [&](const char* name) { return Wanted(name).withRole("push button").inWindow(settings); };
    app.key("ctrl+comma");
    const std::string panel = display.waitForWindow(settings.toStdString()).value();
    const char* const general = say("General", "Основные");
    app.click(tab(general));
    const QPoint tabs = app.control(tab(general)).frame.topLeft();
    picture("settings-General");
    const std::pair<const char*, const char*> kTabs[] = {{"Audio", "Звук"},
                                                         {"Shortcuts", "Клавиши"},
                                                         {"Storage", "Хранилище"},
                                                         {"About", "О программе"},
                                                         {"Account", "Аккаунт"}};
    for (const auto& [english, russian] : kTabs) {
        const char* const name = say(english, russian);
        app.click(tab(name));
        ASSERT_TRUE(waitUntil([&] { return app.control(tab(name)).selected; })) << name;
        EXPECT_EQ(app.control(tab(general)).frame.topLeft(), tabs) << name;
        EXPECT_TRUE(inside(screen, framedPlaceOf(panel))) << name;
        picture(std::string("settings-") + english);
    }

    const QString dialog = "Vantrell Artist";
    app.click(Wanted(say("Sign In", "Войти в аккаунт")).withRole("push button").inWindow(settings));
    ASSERT_TRUE(app.waitFor(Wanted(say("Email", "Почта")).withRole("text").inWindow(dialog)));
    const std::string dialogWindow = display.waitForWindow(dialog.toStdString()).value();
    const QRect window = placeOf(dialogWindow);
    EXPECT_TRUE(inside(screen, framedPlaceOf(dialogWindow)));
    QRect form;
    for (const Control& control : app.controls()) {
        static const QStringList kParts{"text", "push button", "label", "heading", "link", "check box"};
        if (control.window == dialog && kParts.contains(control.role) && window.contains(control.frame))
            form = form.isNull() ? control.frame : form.united(control.frame);
    }
    picture("sign-in");
    const int above = form.top() - window.top();
    const int below = window.bottom() - form.bottom();
    EXPECT_LE(std::abs(above - below), 60)
        << "the form stands in the middle: " << above << " above, " << below << " below";
}

INSTANTIATE_TEST_SUITE_P(AtEachSizeAndLanguage, EveryWindow,
                         testing::Values(Place{1024, 640, false}, Place{1024, 640, true}, Place{1440, 900, false},
                                         Place{1440, 900, true}, Place{1920, 1200, false}, Place{1920, 1200, true}),
                         [](const testing::TestParamInfo<Place>& info) {
                             std::string name = info.param.name();
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

} // namespace
} // namespace zv::test
