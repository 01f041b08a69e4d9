#include "engine/device/audio_hardware.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace zv {
namespace {

// Qt ends the program with exit() from inside its event loop when the display goes, and a handler registered with
// atexit before then stops the engine, whose card forgets the format that it chose. The devices of the process are
// still there for it, though they were first asked for after the handler was registered. The test runs in a program
// of its own, where nothing has asked for them before.
TEST(AudioHardware, AnExitHandlerRegisteredBeforeTheDevicesWereFirstAskedForStillFindsThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static_cast<void>(std::atexit([] {
                AudioHardware::ofProcess().forgetFormat(1);
                std::fputs("forgotten", stderr);
            }));
            AudioHardware::ofProcess().chooseFormat(1, {.sampleRate = 48000, .bufferFrames = 128});
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the exit, as Qt makes it, is what is tested.
            std::exit(0);
        },
        testing::ExitedWithCode(0), "forgotten");
}

} // namespace
} // namespace zv
