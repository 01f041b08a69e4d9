// The camera's pairing host under a flood of connections from the loopback that it cuts unheard, its 32 handshakes
// held by silent connections: what each costs the main thread, where the host runs beside the interface.

#include "services/camera/pairing/cam_host.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/run_benchmarks.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace zv {
namespace {

constexpr int kFlood = 8000;
constexpr int kFlooders = 4;
constexpr std::array kHolders = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
constexpr std::array kFloodFrom = {"127.0.0.6", "127.0.0.7"};
/// As many handshakes as the host runs from one address: the four holders take all 32.
constexpr int kSilentFromEach = 8;

double mainThreadCpuSeconds() {
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

/// A blocking connection from `source` to the host on the loopback; -1 when none could be made.
int connectFrom(const char* source, std::uint16_t port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    sockaddr_in from{.sin_family = AF_INET};
    sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(port)};
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

/// Connects, waits for the host to close the connection, and closes it too, `count` times. Gives how many the
/// host closed unheard.
int flood(const char* source, std::uint16_t port, int count, std::atomic<int>& done) {
    int cut = 0;
    for (int made = 0; made < count; ++made, ++done) {
        const int descriptor = connectFrom(source, port);
        if (descriptor < 0) continue;
        char byte = 0;
        cut += ::recv(descriptor, &byte, 1, 0) <= 0;
        ::close(descriptor);
    }
    return cut;
}

void floodOfEightThousandRefusedConnections(benchmark::State& state) {
    test::ManualClock clock; // so that the silent handshakes keep their slots for the whole flood
    QStringList log;
    CamHost host(CamPairBook(std::make_shared<CamMemoryStore>()),
                 {.name = "Studio", .person = "me", .port = 0, .advertise = false}, clock,
                 [&log](const QString& line) { log << line; });
    const std::uint16_t port = test::await(host.start());
    std::vector<int> silent;
    for (const char* source : kHolders) {
        for (int each = 0; each < kSilentFromEach; ++each) silent.push_back(connectFrom(source, port));
    }
    if (!test::spinUntil([&] { return log.filter("conn from ").size() == qsizetype(silent.size()); }))
        throw std::runtime_error("the host did not take the silent connections");

    for (auto _ : state) {
        const qsizetype linesBefore = log.size();
        std::atomic<int> done = 0;
        std::atomic<int> cut = 0;
        const double cpuBefore = mainThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::jthread> flooders;
        flooders.reserve(kFlooders);
        for (int number = 0; number < kFlooders; ++number) {
            flooders.emplace_back([&, number] {
                cut += flood(kFloodFrom.at(number % kFloodFrom.size()), port, kFlood / kFlooders, done);
            });
        }
        if (!test::spinUntil([&] { return done == kFlood; }, std::chrono::minutes(2)))
            throw std::runtime_error("the flood did not end");
        const double cpu = mainThreadCpuSeconds() - cpuBefore;
        const auto lasted = std::chrono::steady_clock::now() - start;
        flooders.clear();

        // What the main thread's waiting costs by itself for as long, to be taken off.
        const double idleBefore = mainThreadCpuSeconds();
        test::spinFor(std::chrono::duration_cast<std::chrono::milliseconds>(lasted));
        const double idle = mainThreadCpuSeconds() - idleBefore;

        state.counters["µs of the main thread a refused connection"] = (cpu - idle) / kFlood * 1e6;
        state.counters["connections cut unheard"] = cut.load();
        state.counters["connections cut unheard >="] = kFlood;
        state.counters["log lines a thousand refused"] = static_cast<double>(log.size() - linesBefore) * 1000 / kFlood;
        state.counters["log lines a thousand refused <="] = 1;
    }
    for (const int descriptor : silent) ::close(descriptor);
}

} // namespace
} // namespace zv

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    zv::test::registerRunOnce("floodOfEightThousandRefusedConnections", zv::floodOfEightThousandRefusedConnections);
    return zv::test::runRegisteredBenchmarks(argc, argv);
}
