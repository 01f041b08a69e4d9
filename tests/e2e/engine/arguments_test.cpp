// What the engine program is given in confidence does not stay in the process table for other users to read.

#include "e2e/engine/studio.h"
#include "os/files.h"

namespace zv::test {
namespace {

using Arguments = Studio;

TEST_F(Arguments, TheRelayTokenLeavesTheProcessTableOnceTheEngineHasReadIt) {
    const std::string token = "rT4vQ8mZk2Lw9xHc6PbN";
    const std::filesystem::path ownLog = home.path() / "program.log";
    producer.emplace();
    Command command = engineCommand(producer->address());
    command.back() = ownLog.string();
    command.insert(command.end(), {"--relay-token", token});
    ChildProcess program(command);
    // It opens its log once it has read its arguments.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(ownLog); }));
    const std::string table = os::readFile("/proc/" + std::to_string(program.pid()) + "/cmdline").value_or("");
    EXPECT_NE(table.find("--relay-token"), std::string::npos);
    EXPECT_EQ(table.find(token), std::string::npos);
}

} // namespace
} // namespace zv::test
