// The test programs met from a terminal: each says what was wrong with its command line, and with what, and fails.

#include "support/basics/build_paths.h"
#include "support/system/child_process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zv::test {
namespace {

using namespace std::chrono_literals;

TEST(TestPrograms, SayWhatIsWrongWithTheirCommandLineAndEndWithAFailure) {
    const struct {
        Command command;
        int status;
        const char* says; ///< On standard error.
    } cases[] = {
        {{"zv-engine", "--sim-card", "--sim-crad"}, 1, "zv-engine: --sim-crad is no option of this program"},
        {{"zv-engine", "--sim-card", "--jitter-ms", "5"}, 1, "--jitter-ms takes a number from 20 to 2000, not \"5\""},
        {{"zv-engine", "--sim-card", "--bb-dir"}, 1, "--bb-dir needs a value after it"},
        {{"zv-producer", "--port", "99999"}, 1, "--port takes a whole number from 0 to 65535, not \"99999\""},
        {{"zv-producer", "--port", "0", "--listen", "999.1.1.1"}, 1, "cannot listen at 999.1.1.1"},
        {{"zv-producer", "--port", "0", "--rollin"}, 1, "--rollin is no option of this program"},
        {{"zv-producer", "--port", "0", "--out", "/dev/null/take.wav"},
         1,
         "--out cannot write \"/dev/null/take.wav\": Not a directory"},
        {{"zv-soak", "--faults", "0"}, 2, "--faults takes a whole number from 1 to 100000, not \"0\""},
        {{"zv-soak", "--seeds", "3"}, 2, "--seeds is no option of this program"},
        {{"zv-relay", "--port", "-5"}, 2, "--port takes a whole number from 0 to 65535, not \"-5\""},
        {{"zv-relay", "--port", "0", "--kbps", "fast"}, 2, "--kbps takes a whole number"},
        {{"zv-room-guest", "not-a-link"}, 1, "zv-room-guest: room: bad invite"},
        {{"zv-phone", "not-a-link"}, 1, "zv-phone: bad code"},
    };
    for (auto command : cases) {
        command.command.front() = programPath(command.command.front());
        const CommandResult ran = runCommand(command.command, {{"ZOLVANE_SERVICE_PROFILE", std::nullopt}}, {}, 20s);
        EXPECT_EQ(ran.status, command.status) << command.command.back() << ": " << ran.errors << ran.stuck;
        EXPECT_NE(ran.errors.find(command.says), std::string::npos) << ran.errors;
    }
}

TEST(TestPrograms, TellTheirUsageOnStandardOutputWhenAskedForHelp) {
    for (const char* program : {"zv-engine", "zv-producer", "zv-soak", "zv-relay", "zv-room-guest", "zv-phone"}) {
        const CommandResult ran = runCommand({programPath(program), "--help"}, {}, {}, 20s);
        EXPECT_EQ(ran.status, 0) << program << ": " << ran.errors;
        EXPECT_NE(ran.output.find(std::string(program) + " "), std::string::npos) << program << ": " << ran.output;
        EXPECT_EQ(ran.errors, "") << program;
    }
}

} // namespace
} // namespace zv::test
