#pragma once

/// What the programs among the test tools share: reading options, and running until they are told to end.

#include "os/crypto.h"
#include "os/file_descriptor.h"

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zv::test {

/// The options that a program knows: a flag stands alone, and each of the others takes the argument after it.
struct KnownOptions {
    std::vector<std::string_view> flags;
    std::vector<std::string_view> valued;
};

/// An option's value is the argument after its first occurrence, whatever that is.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    /// `main`'s arguments, which the process table then shows without the relay's token.
    static CommandLine taken(int argc, char** argv);

    /// Throws `std::invalid_argument` for the first argument that is none of `known`, or for an option left
    /// without its value, so that a mistyped option is said rather than passed over.
    void refuseUnknown(const KnownOptions& known) const;

    [[nodiscard]] bool has(std::string_view option) const;
    /// Nothing when the option is absent. Throws `std::invalid_argument` when it is the last argument, so that a
    /// value left out is said rather than taken for the default.
    [[nodiscard]] std::optional<std::string> text(std::string_view option) const;

    /// Nothing when the option is absent. Throws `std::invalid_argument`, naming the option, the range and the
    /// value, unless the whole value is a number within the range: a mistyped value never runs on the default.
    [[nodiscard]] std::optional<double> real(std::string_view option, double lowest, double highest) const;
    [[nodiscard]] std::optional<int> integer(std::string_view option, int lowest, int highest) const;

    /// Nothing when the option is absent. Throws `std::invalid_argument`, naming the option, the path and why, when
    /// a file could not be written there as `os::writeFileAtomically` writes one, so that a run is refused at its
    /// start rather than after its work.
    [[nodiscard]] std::optional<std::string> writablePath(std::string_view option) const;

    /// From --relay-token, else from the first line of the file of --relay-token-file (which a command line never
    /// shows), else from ZOLVANE_RELAY_TOKEN.
    [[nodiscard]] std::optional<std::string> relayToken() const;

private:
    std::vector<std::string> arguments_;
};

/// Decimal digits with an optional sign, and nothing else.
[[nodiscard]] std::optional<int> parsedInteger(std::string_view text);

/// The 64 hexadecimal digits of ZOLVANE_ROOM_KEY; arguments would show it to every user. Throws for another text.
[[nodiscard]] std::optional<os::Key> roomKeyFromEnvironment();

/// Holds SIGTERM and SIGINT back for `wait`. Make it before any thread starts.
class TerminationSignals {
public:
    TerminationSignals();
    void wait() const;
    [[nodiscard]] const sigset_t& signals() const { return signals_; }

private:
    sigset_t signals_{};
};

/// Raises `asked` from a thread of its own once SIGTERM or SIGINT arrives, so that work which cannot stop to wait
/// for them, such as a start that waits for its device, can watch for a stop. Make it before any thread starts.
class StopRequest {
public:
    /// Throws when the system has no descriptor left for it.
    StopRequest();
    /// Ends the thread, whether a stop was asked for or not.
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    [[nodiscard]] const std::atomic<bool>& asked() const { return asked_; }
    /// Until a stop is asked for.
    void wait();

private:
    TerminationSignals held_;
    os::FileDescriptor arrived_; ///< Readable once one of the signals is pending.
    os::FileDescriptor ended_;   ///< Written when the thread is to end.
    std::atomic<bool> asked_{false};
    std::thread waiter_;
};

} // namespace zv::test
