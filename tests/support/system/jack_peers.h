#pragma once

/// Other programs that carry live audio between musicians, each on a JACK server of its own, for benchmarks that
/// compare ours with them in the same run.

#include "support/system/child_process.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zv::test {

/// As the engine runs its card.
inline constexpr std::uint32_t kPeerRate = 48000;
inline constexpr std::uint32_t kPeerPeriodFrames = 256;

/// `jackd` on its dummy card at the engine's rate and period, under a name of its own (made from `role`, a count and
/// this process's id) so that no other server on the machine is touched. Throws when it does not start.
class JackServer {
public:
    explicit JackServer(const std::string& role);
    /// Asks the server to end, so that it takes its entry out of JACK's registry in /dev/shm: a killed server leaves
    /// it there, and the registry holds eight servers, so that a run's ninth would not start.
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    /// For a client of this server, which must not start one of its own; with no window unless `shown`.
    [[nodiscard]] EnvironmentChanges clientEnvironment(bool shown = false) const;
    [[nodiscard]] pid_t pid() const { return process_.pid(); }
    [[nodiscard]] const std::string& name() const { return name_; }
    /// How loud, as the RMS of full scale over a second, the outputs of the clients on this server are: what each
    /// received from the other side of its call. Recorded into `folder`; 0 when there is no such output or nothing
    /// could be recorded.
    [[nodiscard]] double loudnessOfWhatClientsReceive(const std::filesystem::path& folder) const;
    /// The last lines that the server wrote, to say why a client went.
    [[nodiscard]] std::string lastWords() const { return lastLines(process_.errors() + process_.output(), 3); }

private:
    std::string name_;
    ChildProcess process_;
};

/// A tone played into the inputs of the clients on a JACK server, as a musician's instrument would be: JACK's own
/// example client, which sounds 240 Hz on one side and 720 Hz on the other at a fifth of full scale, with its outputs
/// joined to every input port that a client other than the card has. Start it once the clients' ports are there;
/// throws when it does not start or finds no input to join.
class JackTone {
public:
    explicit JackTone(const JackServer& server);

    [[nodiscard]] pid_t pid() const { return process_.pid(); }

private:
    ChildProcess process_;
};

/// A Jamulus client connected over the loopback to a Jamulus server of its own, on a JACK server of its own; the
/// client shows its window on the display of DISPLAY when `shown`. Throws when it does not connect.
class JamulusCall {
public:
    JamulusCall(const std::filesystem::path& folder, bool shown);

    [[nodiscard]] pid_t client() const { return client_->pid(); }
    [[nodiscard]] ChildProcess& clientProcess() { return *client_; }
    [[nodiscard]] pid_t jackd() const { return card_.pid(); }
    [[nodiscard]] const JackServer& card() const { return card_; }

private:
    JackServer card_;
    std::optional<ChildProcess> server_;
    std::optional<ChildProcess> client_;
};

} // namespace zv::test
