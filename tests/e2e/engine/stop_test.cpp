// The engine program ends at SIGTERM whether it runs or its start still waits for a device that went during it.

#include "engine/session/engine.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

TEST(EngineProgram, EndsAtSigtermWhileItsStartWaitsForAVanishedDeviceAndWhileItRuns) {
    const NullDevice stage{.uid = "stage"};
    PrivatePipeWire daemon({stage});
    const TempFolder recordings;
    const Command command{programPath("zv-engine"), "--device",        stage.uid, "--allow-silent-input", "--bb-dir",
                          recordings.path(),        "--bb-low-disk-ok"};

    Command held = command;
    held.emplace_back("--test-hold-before-card");
    ChildProcess waiting(held);
    ASSERT_TRUE(waiting.waitForOutput("holding before the card")) << waiting.errors();
    daemon.unplug(stage.uid);
    waiting.send("\n");
    ASSERT_TRUE(waiting.waitForOutput("пропало, пока ядро вставало")) << waiting.errors();
    EXPECT_EQ(waiting.terminate(), start_code::audioDevice) << lastLines(waiting.errors(), 5);

    daemon.plug(stage);
    ChildProcess running(command);
    ASSERT_TRUE(running.waitForOutput("IOProc запущен")) << running.errors();
    EXPECT_EQ(running.terminate(), start_code::ok) << lastLines(running.errors(), 5);
}

} // namespace
} // namespace zv::test
