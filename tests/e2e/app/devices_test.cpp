#include "standins/producer/producer.h"
#include "support/app/running_application.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace zv::test {
namespace {

/// How often the engine's log says `part`.
int timesLogged(const std::filesystem::path& log, const std::string& part) {
    std::ifstream file(log);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(DevicesCard, ABufferChangeWaitsForApplyAndThenRuns) {
    const PrivateHome home;
    const PrivateDisplay display;
    PrivatePipeWire pipeWire{{{.uid = "four", .channels = 4}, {.uid = "mic"}}};
    standin::Producer producer(standin::ProducerOptions{.name = "Mira"});
    const std::filesystem::path log = home.path() / "app.log";
    RunningApplication app(
        display, {"--device", "four", "--in-device", "mic", "--connect", producer.address(), "--log", log.string()});
    ASSERT_TRUE(app.waitFor(Wanted::containing("Mira")));
    const std::string started = "буфер: просили";
    ASSERT_TRUE(waitUntil([&] { return timesLogged(log, started) == 1; }));

    app.key("ctrl+comma");
    app.click(Wanted("Audio").withRole("push button").inWindow("Settings"));
    app.click(Wanted("Buffer size").withRole("button menu").inWindow("Settings"));
    display.xdotool({"sleep", "0.3", "key", "Down", "Return"});
    EXPECT_TRUE(app.waitFor(Wanted("These changes aren’t applied yet.").inWindow("Settings")));
    EXPECT_EQ(timesLogged(log, started), 1) << "the card runs on until Apply";

    app.click(Wanted("Apply").withRole("push button").inWindow("Settings"));
    EXPECT_TRUE(waitUntil([&] { return timesLogged(log, started) == 2; })) << "Apply restarts the card";
    EXPECT_TRUE(app.waitUntilGone(Wanted("These changes aren’t applied yet.").inWindow("Settings")));
}

} // namespace
} // namespace zv::test
