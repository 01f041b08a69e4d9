#include "engine/link/background_close.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace zv {
namespace {

/// A carrier whose peer never takes its last bytes. It writes its name to the standard error when it is told to give
/// up, for the test's parent to read.
class StuckCarrier final : public Carrier {
public:
    explicit StuckCarrier(char name) : name_(name) {}

    [[nodiscard]] ConnectionKind kind() const override { return ConnectionKind::stream; }
    int connectStep(zv_xc&, zv_conn_outcome&) override { return 1; }
    [[nodiscard]] zv_conn_outcome timeoutOutcome(double) const override { return {}; }
    int pump(zv_xc&, int) override { return 0; }
    bool closeStep(int wait_ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        return false;
    }
    void closeAtOnce() override {
        const char said[] = {name_, ' '};
        static_cast<void>(::write(STDERR_FILENO, said, sizeof said));
    }
    [[nodiscard]] int alive() const override { return 1; }
    [[nodiscard]] zv_tcpinfo figures() const override { return {}; }

private:
    char name_;
};

// Qt ends the program with exit() from inside its event loop when the display goes, and a handler registered with
// atexit before then stops the engine, whose links close while the exit destroys what was made since. A close that
// still lingers then, as one that lingered before the exit, is told to give up before the process ends. The test runs
// in a program of its own, where nothing has closed a link before.
TEST(BackgroundClose, EveryCloseThatStillLingersAsTheProcessExitsIsToldToGiveUpEvenOneThatAnExitHandlerBegan) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static_cast<void>(std::atexit([] { finishClose(std::make_unique<StuckCarrier>('2'), 0); }));
            finishClose(std::make_unique<StuckCarrier>('1'), 0);
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the exit, as Qt makes it, is what is tested.
            std::exit(0);
        },
        testing::ExitedWithCode(0), "1 2 ");
}

} // namespace
} // namespace zv
