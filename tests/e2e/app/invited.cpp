#include "e2e/app/invited.h"

#include "runtime/user_defaults.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"

#include <fstream>

namespace zv::test {

standin::StudioOptions quietStudio() {
    return {.way = standin::StudioOptions::Way::hub, .toneAmplitude = 0};
}

testing::AssertionResult recordsExactly(standin::Studio& studio, std::uint64_t moreFrames) {
    const auto mismatch = studio.takeMismatch(moreFrames);
    return mismatch ? testing::AssertionFailure() << *mismatch : testing::AssertionSuccess();
}

std::vector<Json> probeLines(const std::filesystem::path& path) {
    std::vector<Json> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (auto parsed = Json::parse(line, nullptr, false); !parsed.is_discarded()) lines.push_back(std::move(parsed));
    }
    return lines;
}

bool Invited::startService(const std::vector<NamedHost>& more) {
    std::vector<NamedHost> hosts = standin::Service::hosts();
    hosts.insert(hosts.end(), more.begin(), more.end());
    if (!inOwnNamespaces(hosts)) return false;
    service.emplace();
    bus.emplace();
    keyring.emplace(*bus);
    display.emplace();
    return true;
}

void Invited::launch(Command arguments) {
    // The setup assistant would otherwise open over the session and take clicks and keys meant for it.
    UserDefaults("com.vantrell.zolvane.performer").set("artist.setup", "skipped");
    arguments.insert(arguments.begin(), {"--sim-card", "--allow-loopback", "--synthetic-camera", "--camera-on",
                                         "--probe-log", probeLog.string()});
    app.emplace(*display, arguments, environment());
}

EnvironmentChanges Invited::environment() const {
    EnvironmentChanges changes = moreEnvironment;
    changes["ZOLVANE_SERVICE_PROFILE"] = service->profileFile().string();
    if (language) changes["PERFORMER_LANG"] = *language;
    return changes;
}

void Invited::openFromDesktop(const QString& link, int status) {
    const CommandResult handed = runCommand({RunningApplication::builtProgram(), link.toStdString()}, environment());
    EXPECT_EQ(handed.status, status) << handed.errors;
}

void Invited::recordFromDesktop(standin::Studio& studio) {
    openFromDesktop(studio.inviteLink());
    ASSERT_TRUE(recordsExactly(studio));
    studio.startRecording();
    ASSERT_TRUE(probeSays([](const Json& line) { return line["rec"] > 0; }));
}

void Invited::joinThroughField(const Wanted& field, const QString& link) {
    ASSERT_TRUE(app->waitFor(field));
    app->click(field);
    app->type(link.toStdString());
    app->key("Return");
    giveName();
}

void Invited::giveName() {
    const Wanted nameField = Wanted("Your name").withRole("text");
    ASSERT_TRUE(app->waitFor(nameField));
    app->click(nameField);
    app->type("Maria");
    app->key("Return");
}

void Invited::joinByArgument(standin::Studio& studio) {
    launch({"--join", studio.inviteLink().toStdString()});
    giveName();
}

bool Invited::probeSays(const std::function<bool(const Json&)>& test) const {
    return spinUntil([&] {
        const std::vector<Json> lines = probeLines(probeLog);
        return !lines.empty() && test(lines.back());
    });
}

} // namespace zv::test
