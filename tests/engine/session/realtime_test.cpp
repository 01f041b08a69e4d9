#include "engine/util/log.h"
#include "support/basics/temp_folder.h"
#include "support/engine/busy_core.h"
#include "support/realtime/realtime_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace zv::test {
namespace {

TEST(AudioCallback, NeitherAllocatesNorLocksNorWrites) {
    ASSERT_GT(watchRealtime([] { zv_rsv_new().reset(); }).heapCalls, 0U) << "the guard sees nothing";
    if (realtimeGuardSeesCallsIntoTheSystem()) {
        const TempFolder folder;
        const zv_log_ptr log = zv_log_open(folder / "engine.log", false);
        EXPECT_GT(watchRealtime([&] { zv_logf(log.get(), "a line"); }).writes, 0U) << "the guard misses a log line";
        int sockets[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, sockets), 0);
        EXPECT_GT(watchRealtime([&] { static_cast<void>(send(sockets[0], "x", 1, 0)); }).writes, 0U)
            << "the guard misses a datagram";
        const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen((folder / "take").c_str(), "w"),
                                                                 &std::fclose);
        ASSERT_NE(file, nullptr);
        EXPECT_GT(watchRealtime([&] { static_cast<void>(pwrite(fileno(file.get()), "x", 1, 0)); }).writes, 0U)
            << "the guard misses a write at an offset";
        EXPECT_GT(watchRealtime([&] { std::fprintf(file.get(), "%d\n", sockets[0]); }).writes, 0U)
            << "the guard misses formatted output";
        close(sockets[0]);
        close(sockets[1]);
    }

    BusyCore core;
    RealtimeViolations total;
    const auto watched = [&](const std::function<void()>& callback) {
        const RealtimeViolations seen = watchRealtime(callback);
        total.heapCalls += seen.heapCalls;
        total.locks += seen.locks;
        total.writes += seen.writes;
    };
    while (core.step(watched)) {}

    EXPECT_GT(core.substitutedFrames(), CoreRig::kRate);
    EXPECT_EQ(total.heapCalls, 0U);
    EXPECT_EQ(total.locks, 0U);
    EXPECT_EQ(total.writes, 0U);
}

} // namespace
} // namespace zv::test
