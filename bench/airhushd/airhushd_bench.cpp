// The real airhushd under a flood of 2,000 connections from two other users, one who may hold and one who may not,
// with the descriptors that its unit gives it: how soon it answers a real client, and what it costs a core.

#include "airhushd/protocol.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/process_usage.h"
#include "support/system/run_benchmarks.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <thread>

namespace zv {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr const char* kService = "com.vantrell.artist.airhushd";
constexpr const char* kSocket = "/run/vantrell/com.vantrell.artist.airhushd";
constexpr uid_t kStranger = test::kFirstOtherUser;
constexpr uid_t kMember = test::kFirstOtherUser + 1;
constexpr gid_t kNetdev = test::kFirstOtherUser + 9;
/// As LimitNOFILE in the unit.
constexpr const char* kUnitDescriptors = "256";
constexpr int kConnectionsEach = 1000;
/// The client's beat, and how long the flood is watched.
constexpr auto kBeatEvery = std::chrono::seconds(2);
constexpr auto kWatched = std::chrono::seconds(20);

/// A client that speaks the protocol as the application does, one request and its reply at a time.
class Client {
public:
    Client() {
        const timeval patience{.tv_sec = 10, .tv_usec = 0};
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        const auto address = zv_awh_socket_address(kSocket);
        if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
            throw std::runtime_error("the daemon cannot be reached");
        }
    }

    bool ask(std::string_view op) {
        const std::string request = zv_awh_encode_request(op);
        std::array<char, kAwhMaxPacketBytes> reply{};
        if (::send(socket_.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return false;
        const ssize_t size = ::recv(socket_.get(), reply.data(), reply.size(), 0);
        return size > 0 && zv_awh_decode_reply({reply.data(), static_cast<std::size_t>(size)}).ok;
    }

private:
    os::FileDescriptor socket_{::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)};
};

test::Command flood(uid_t user, const std::vector<gid_t>& groups) {
    return test::asUser(user, groups,
                        {"/usr/bin/python3", test::sourcePath("tests/services/awdl/flood.py"), kSocket,
                         std::to_string(kConnectionsEach)});
}

void floodOfTwoThousandConnections(benchmark::State& state) {
    const test::TempFolder folder;
    test::ChildProcess daemon(
        {"prlimit", std::string("--nofile=") + kUnitDescriptors, test::programPath("airhushd"), kService},
        {{"STATE_DIRECTORY", folder.path()}});
    if (!daemon.waitForOutput("помощник AWDL запущен")) throw std::runtime_error(daemon.errors());
    ::chmod(kSocket, 0666); // as an administrator may have opened it: every connection then reaches the daemon

    for (auto _ : state) {
        const double cpuBefore = test::statCpuSecondsOf(daemon.pid());
        const auto start = Clock::now();
        test::ChildProcess stranger(flood(kStranger, {}));
        test::ChildProcess member(flood(kMember, {kNetdev}));
        const std::string connected = "connected " + std::to_string(kConnectionsEach);
        if (!stranger.waitForOutput(connected) || !member.waitForOutput(connected)) {
            throw std::runtime_error(stranger.errors() + member.errors());
        }
        const auto asked = Clock::now();
        Client client;
        if (!client.ask("hold")) {
            state.SkipWithError(("no answer to a hold in 10 s, at " +
                                 std::to_string(100 * (test::statCpuSecondsOf(daemon.pid()) - cpuBefore) /
                                                Seconds(Clock::now() - start).count()) +
                                 " % of a core")
                                    .c_str());
            return;
        }
        const Seconds answer = Clock::now() - asked;

        int beats = 0;
        while (Clock::now() - start < kWatched) {
            std::this_thread::sleep_for(kBeatEvery);
            beats += client.ask("beat");
        }
        const double cpu = test::statCpuSecondsOf(daemon.pid()) - cpuBefore;
        const Seconds watched = Clock::now() - start;

        state.counters["ms until a real client's hold is answered"] = answer.count() * 1000;
        state.counters["ms until a real client's hold is answered <="] = 1000;
        state.counters["% of a core from the flood's start"] = 100 * cpu / watched.count();
        state.counters["% of a core from the flood's start <="] = 5;
        state.counters["beats answered"] = beats;
        state.counters["descriptors of the daemon"] = test::descriptorCountOf(daemon.pid());
        state.counters["seconds watched"] = watched.count();
    }
}

} // namespace
} // namespace zv

int main(int argc, char** argv) {
    // Without the other users there is nothing to measure; the table then says why.
    std::string cannot;
    try {
        zv::test::runProgramInOwnNamespacesWithUsers(argv);
        zv::test::setNamedGroups({{"netdev", zv::kNetdev}});
        zv::test::mustRun({"ip", "link", "add", "awdl0", "type", "veth"});
        zv::test::mustRun({"ip", "link", "set", "awdl0", "up"});
    } catch (const std::exception& error) {
        cannot = error.what();
    }
    zv::test::registerRunOnce("floodOfTwoThousandConnections", [&](benchmark::State& state) {
        if (!cannot.empty()) return state.SkipWithError(cannot.c_str());
        zv::floodOfTwoThousandConnections(state);
    });
    return zv::test::runRegisteredBenchmarks(argc, argv);
}
