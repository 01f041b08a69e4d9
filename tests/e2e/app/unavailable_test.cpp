// Controls of the real program that can do nothing on this computer, or for this performer, say why where they are.

#include "e2e/app/invited.h"
#include "runtime/user_defaults.h"
#include "support/basics/build_paths.h"
#include "support/qt/spin.h"

#include <filesystem>
#include <functional>

namespace zv::test {
namespace {

struct Language {
    const char* code;
    QString camera;
    QString noCamera;
    QString stopped;
    QString producerRuns;
};

bool hasCamera() {
    for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
        if (entry.path().filename().string().starts_with("video")) return true;
    }
    return false;
}

/// Whether `act`, which leaves the pointer in the middle of `control`, brings up a tooltip under it. It looks just
/// below the pointer, where the control itself and what lies around it stand still.
[[nodiscard]] bool bringsATooltip(RunningApplication& app, QRect control, const std::function<void()>& act) {
    const QPoint under = control.center() + QPoint(24, 22);
    const std::array<int, 3> before = app.colorAt(under);
    act();
    return waitUntil([&] { return app.colorAt(under) != before; });
}

TEST_F(Invited, WithoutACameraTheCameraButtonSaysSoAndTheTransportSaysWhoRunsIt) {
    if (hasCamera()) GTEST_SKIP() << "this computer has a camera";
    if (!startService()) return;
    UserDefaults("com.vantrell.zolvane.performer").set("artist.setup", "skipped");
    for (const Language& language :
         {Language{"en", "Camera", "No camera found", "Stopped", "Anna starts and stops playback and recording"},
          Language{"ru", "Камера", "Камера не найдена", "Остановлено",
                   "Воспроизведение и запись включает и останавливает Anna"}}) {
        SCOPED_TRACE(language.code);
        standin::Studio studio(*service, quietStudio());
        EnvironmentChanges environment = this->environment();
        environment["PERFORMER_LANG"] = language.code;
        app.emplace(*display, Command{"--sim-card", "--allow-loopback", "--join", studio.inviteLink().toStdString()},
                    environment);
        const Wanted camera = Wanted(language.camera).withRole("push button");
        ASSERT_TRUE(app->waitFor(Wanted(language.stopped).withRole("label")));
        EXPECT_EQ(app->control(Wanted(language.stopped).withRole("label")).description, language.producerRuns);
        const Control button = app->control(camera);
        EXPECT_EQ(button.description, language.noCamera);

        // As a person finds out: a click, which turns nothing on, tells at once.
        EXPECT_TRUE(bringsATooltip(*app, button.frame, [&] { app->click(camera); }));
        display->saveScreenshot(artifactPath(std::string("app/no-camera-") + language.code + ".png"));
        // and the transport, where the pointer rests on it.
        const QRect transport = app->control(Wanted(language.stopped).withRole("label")).frame;
        EXPECT_TRUE(bringsATooltip(*app, transport, [&] { app->moveTo(transport.center()); }));
        display->saveScreenshot(artifactPath(std::string("app/transport-help-") + language.code + ".png"));
        app.reset();
    }
}

} // namespace
} // namespace zv::test
