#include "support/system/child_process.h"

#include "os/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zv::test {
namespace {

constexpr int kSignalStatusBase = 128;
constexpr int kCouldNotExecute = 127;
/// Of each stream, in the account of a program that did not end in time.
constexpr std::size_t kLinesShown = 5;

std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos && ::access(name.c_str(), X_OK) == 0) return name;
    // An ordinary user's PATH lacks ip, nft and the daemons.
    const char* path = std::getenv("PATH");
    std::istringstream folders(std::string(path ? path : "/usr/bin") + ":/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder.append("/").append(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("no such program: " + name);
}

std::vector<std::string> changedEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

std::vector<char*> nullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

/// A file rather than a pipe: a talkative program never blocks on a test that is not reading.
os::FileDescriptor makeCapture() {
    os::FileDescriptor file(::memfd_create("child-output", MFD_CLOEXEC));
    ::fcntl(file.get(), F_SETFL, O_APPEND);
    return file;
}

std::string captured(const os::FileDescriptor& file) {
    return os::readFile("/proc/self/fd/" + std::to_string(file.get())).value_or("");
}

/// What a program built with the address or undefined-behaviour sanitizer wrote about a fault of its own, from
/// the first line of the report; empty when it wrote none. A child's report would otherwise pass unseen, since
/// most tests kill their programs rather than wait for them to fail.
std::string sanitizerReport(const std::string& errors) {
    for (const std::string_view mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error: "}) {
        if (const std::size_t found = errors.find(mark); found != std::string::npos) {
            return errors.substr(errors.rfind('\n', found) + 1);
        }
    }
    return {};
}

/// The words of a command line in /proc, which ends each of them with a NUL, joined by spaces.
std::string withoutNulls(std::string text) {
    std::ranges::replace(text, '\0', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

/// As in ps: "S (sleeping)".
std::string stateName(char state) {
    switch (state) {
    case 'R': return "R (running)";
    case 'S': return "S (sleeping)";
    case 'D': return "D (waiting for a device)";
    case 'T': return "T (stopped)";
    case 't': return "t (stopped by a tracer)";
    case 'Z': return "Z (ended, not yet reaped)";
    default: return std::string(1, state);
    }
}

/// One thread, or a whole process, from its folder in /proc: "state S (sleeping) in do_epoll_wait".
std::string taskState(const std::string& folder) {
    const std::string stat = os::readFile(folder + "/stat").value_or("");
    // The name in parentheses may hold any character, so the state is the first field after the last ')'.
    const std::size_t nameEnd = stat.rfind(')');
    const char state = nameEnd != std::string::npos && nameEnd + 2 < stat.size() ? stat[nameEnd + 2] : '?';
    const std::string wchan = os::readFile(folder + "/wchan").value_or("");
    return "state " + stateName(state) + (wchan.empty() || wchan == "0" ? "" : " in " + wchan);
}

/// Between fork and exec, so system calls only.
void detachFromTest(pid_t parent) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(kCouldNotExecute);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr); // NOLINT(concurrency-mt-unsafe): the child has one thread.
}

} // namespace

ChildProcess::ChildProcess(const Command& command, const EnvironmentChanges& environment)
    : output_(makeCapture()), errors_(makeCapture()) {
    const std::string program = findProgram(command.at(0));
    const std::vector<std::string> variables = changedEnvironment(environment);
    const std::vector<char*> argv = nullTerminated(command);
    const std::vector<char*> envp = nullTerminated(variables);

    // A socket, since writing to a pipe whose reader has died would raise SIGPIPE in the test.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::system_error(os::lastError());
    input_.reset(ends[0]);
    const os::FileDescriptor childInput(ends[1]);

    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::system_error(os::lastError(), "fork");
    if (pid_ == 0) {
        detachFromTest(parent);
        ::dup2(childInput.get(), STDIN_FILENO);
        ::dup2(output_.get(), STDOUT_FILENO);
        ::dup2(errors_.get(), STDERR_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(kCouldNotExecute);
    }
    ::setpgid(pid_, pid_);
}

// The child is reaped only here, so until now its id and its group cannot have passed to a stranger.
ChildProcess::~ChildProcess() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    if (const std::string report = sanitizerReport(errors()); !report.empty()) {
        ADD_FAILURE() << "a program that the test started reported a fault:\n" << report;
    }
}

std::string ChildProcess::output() const {
    return captured(output_);
}

std::string ChildProcess::errors() const {
    return captured(errors_);
}

std::string ChildProcess::whatItIsDoing() const {
    const std::string folder = "/proc/" + std::to_string(pid_);
    std::error_code ignored;
    const std::filesystem::path program = std::filesystem::read_symlink(folder + "/exe", ignored);
    const std::string commandLine = withoutNulls(os::readFile(folder + "/cmdline").value_or(""));
    std::string text = "pid " + std::to_string(pid_);
    if (program.empty()) {
        text += " has ended";
    } else if (program == std::filesystem::read_symlink("/proc/self/exe", ignored) &&
               commandLine == withoutNulls(os::readFile("/proc/self/cmdline").value_or(""))) {
        text += " is still a copy of the test that has not yet started its program";
    } else {
        text += " runs " + program.string() + " as \"" + commandLine + "\"";
    }
    text += ", " + taskState(folder);
    std::vector<std::string> threads;
    for (const auto& task : std::filesystem::directory_iterator(folder + "/task", ignored)) {
        const std::string name = os::readFile(task.path() / "comm").value_or("");
        threads.push_back(task.path().filename().string() + " (" + name.substr(0, name.find('\n')) + ") " +
                          taskState(task.path()));
    }
    if (threads.size() > 1) {
        text += "; its threads:";
        for (const std::string& thread : threads) text += (&thread == &threads.front() ? " " : ", ") + thread;
    }
    return text + "; it wrote \"" + lastLines(output(), kLinesShown) + "\" to its output and \"" +
           lastLines(errors(), kLinesShown) + "\" to its errors";
}

bool ChildProcess::waitForOutput(std::string_view text, std::chrono::milliseconds patience) {
    const auto seen = [&] {
        return output().find(text) != std::string::npos || errors().find(text) != std::string::npos;
    };
    return waitUntil([&] { return seen() || !running(); }, patience) && seen();
}

void ChildProcess::send(std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::send(input_.get(), text.data(), text.size(), MSG_NOSIGNAL);
        if (count < 0 && errno != EINTR) return;
        if (count > 0) text.remove_prefix(static_cast<std::size_t>(count));
    }
}

void ChildProcess::closeInput() {
    ::shutdown(input_.get(), SHUT_WR);
}

void ChildProcess::signal(int number) {
    ::kill(pid_, number);
}

std::optional<int> ChildProcess::status() {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        return std::nullopt;
    }
    return info.si_code == CLD_EXITED ? info.si_status : kSignalStatusBase + info.si_status;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds patience) {
    return waitUntil([this] { return !running(); }, patience) ? status() : std::nullopt;
}

std::optional<int> ChildProcess::terminate() {
    signal(SIGTERM);
    return wait();
}

std::optional<int> ChildProcess::kill() {
    signal(SIGKILL);
    return wait();
}

CommandResult runCommand(const Command& command, const EnvironmentChanges& environment, std::string_view input,
                         std::chrono::milliseconds patience) {
    ChildProcess child(command, environment);
    child.send(input);
    child.closeInput();
    const std::optional<int> status = child.wait(patience);
    return {.status = status.value_or(-1),
            .output = child.output(),
            .errors = child.errors(),
            .stuck = status ? "" : child.whatItIsDoing()};
}

std::string mustRun(const Command& command, const EnvironmentChanges& environment, std::chrono::milliseconds patience) {
    const CommandResult result = runCommand(command, environment, {}, patience);
    if (result.status == 0) return result.output;
    std::string words;
    for (const std::string& word : command) words += word + " ";
    if (!result.stuck.empty()) {
        throw std::runtime_error(words + "did not end within " + std::to_string(patience.count()) +
                                 " ms: " + result.stuck);
    }
    throw std::runtime_error(words + "ended with " + std::to_string(result.status) + ": " + result.errors);
}

std::string lastLines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) return "(it said nothing)";
    std::string last;
    for (std::size_t line = lines.size() - std::min(count, lines.size()); line < lines.size(); ++line) {
        last += (last.empty() ? "" : "; ") + lines[line];
    }
    return last;
}

} // namespace zv::test
