#include "e2e/app/invited.h"

#include "support/qt/spin.h"
#include "support/system/namespaces.h"

#include <fstream>

namespace zv::test {

standin::StudioOptions quietStudio() {
    return {.way = standin::StudioOptions::Way::hub, .toneAmplitude = 0};
}

testing::AssertionResult recordsExactly(standin::Studio& studio, std::uint64_t moreFrames) {
    const std::uint64_t wanted = studio.producer().take().frames() + moreFrames;
    standin::TakeAssembly take;
    if (!spinUntil([&] { return take = studio.producer().take(), take.frames() >= wanted && take.isWhole(); })) {
        return testing::AssertionFailure() << "only " << take.frames() << " frames, or not whole";
    }
    if (take.samples == standin::render(standin::testSignal, take.t0, take.frames())) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the take differs";
}

std::vector<Json> probeLines(const std::filesystem::path& path) {
    std::vector<Json> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (auto parsed = Json::parse(line, nullptr, false); !parsed.is_discarded()) lines.push_back(std::move(parsed));
    }
    return lines;
}

bool Invited::startService() {
    if (!inOwnNamespaces(standin::Service::hosts())) return false;
    service.emplace();
    bus.emplace();
    keyring.emplace(*bus);
    display.emplace();
    return true;
}

void Invited::launch(Command arguments) {
    arguments.insert(arguments.begin(), {"--sim-card", "--allow-loopback", "--synthetic-camera", "--camera-on",
                                         "--probe-log", probeLog.string()});
    app.emplace(*display, arguments, environment());
}

EnvironmentChanges Invited::environment() const {
    return {{"ZOLVANE_SERVICE_PROFILE", service->profileFile().string()}};
}

void Invited::openFromDesktop(const QString& link) {
    const CommandResult handed = runCommand({RunningApplication::builtProgram(), link.toStdString()}, environment());
    EXPECT_EQ(handed.status, 0) << handed.errors;
}

bool Invited::probeSays(const std::function<bool(const Json&)>& test) const {
    return spinUntil([&] {
        const std::vector<Json> lines = probeLines(probeLog);
        return !lines.empty() && test(lines.back());
    });
}

} // namespace zv::test
