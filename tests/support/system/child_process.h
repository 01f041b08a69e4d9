#pragma once

#include "os/file_descriptor.h"
#include "support/basics/wait.h"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

/// A program, looked up in PATH, and its arguments.
using Command = std::vector<std::string>;

/// Changes to the environment that a child inherits; an absent value removes the variable.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

/// A program that a test started. It is killed, with everything that it started, when this object dies;
/// it also dies with the thread that made it, so a crashed test leaves no server behind. A sanitizer's report in
/// its standard error then fails the test.
class ChildProcess {
public:
    /// Throws when the program cannot be found.
    explicit ChildProcess(const Command& command, const EnvironmentChanges& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }

    /// Everything written so far to standard output, and to standard error.
    [[nodiscard]] std::string output() const;
    [[nodiscard]] std::string errors() const;

    /// For a program that outlived its patience: whether it had become the program yet, its state and where the
    /// kernel holds each of its threads, and the last lines of what it wrote.
    [[nodiscard]] std::string whatItIsDoing() const;

    /// Until either stream holds `text`; false when the program ended, or patience ran out, without it.
    [[nodiscard]] bool waitForOutput(std::string_view text, std::chrono::milliseconds patience = kPatience);

    /// Writes to the program's standard input.
    void send(std::string_view text);
    void closeInput();

    void signal(int number);

    /// The exit code, or 128 plus the signal that ended the program; nothing while it runs.
    [[nodiscard]] std::optional<int> status();
    [[nodiscard]] bool running() { return !status(); }
    std::optional<int> wait(std::chrono::milliseconds patience = kPatience);

    /// Send SIGTERM, or SIGKILL, and wait.
    std::optional<int> terminate();
    std::optional<int> kill();

private:
    os::FileDescriptor input_;
    os::FileDescriptor output_;
    os::FileDescriptor errors_;
    pid_t pid_ = -1;
};

struct CommandResult {
    int status = -1; ///< As `ChildProcess::status`; -1 when the program did not end in time.
    std::string output;
    std::string errors;
    std::string stuck; ///< When it did not end in time, `ChildProcess::whatItIsDoing` just before it was killed.
};

/// The last few lines of what a program wrote, on one line, to give why it failed.
[[nodiscard]] std::string lastLines(const std::string& text, std::size_t count);

/// Runs a program to its end, or for `patience` at most.
CommandResult runCommand(const Command& command, const EnvironmentChanges& environment = {},
                         std::string_view input = {}, std::chrono::milliseconds patience = kPatience);

/// The same for a step that must succeed: returns its standard output, or throws with its errors.
std::string mustRun(const Command& command, const EnvironmentChanges& environment = {},
                    std::chrono::milliseconds patience = kPatience);

} // namespace zv::test
