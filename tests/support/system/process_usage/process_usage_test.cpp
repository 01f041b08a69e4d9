#include "support/system/process_usage.h"

#include "os/files.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

TEST(ProcessUsage, ReadsTheSchedulersCountsByTheirWholeLabel) {
    const std::string sched = "zv-usage (4242, #threads: 2)\n"
                              "-------------------------------------------------------------------\n"
                              "se.exec_start                                :         90315.401243\n"
                              "se.nr_migrations                             :                   17\n"
                              "nr_switches                                  :                  100\n"
                              "nr_voluntary_switches                        :                   90\n"
                              "nr_involuntary_switches                      :                   10\n";
    const struct {
        const char* label;
        double count;
    } cases[] = {{"se.nr_migrations", 17},      {"nr_switches", 100},
                 {"nr_voluntary_switches", 90}, {"nr_involuntary_switches", 10},
                 {"nr_migrations", 0}, // only a whole label at the start of a line
                 {"se.nr_wakeups", 0}};
    for (const auto& [label, count] : cases) EXPECT_EQ(test::schedulerCountOf(sched, label), count) << label;
}

/// The processors that this process may run on.
std::vector<int> allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return processors;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &set)) processors.push_back(processor);
    }
    return processors;
}

/// Waits until the thread sleeps in a wait of its own: its last switch from the processor was then of its own
/// accord, and its counts hold still until it is woken.
bool waitUntilAsleep(pid_t thread) {
    const std::string stat = "/proc/self/task/" + std::to_string(thread) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<std::string> line = os::readFile(stat);
        if (!line) return false;
        // The state follows the name, which is in parentheses and may hold any character.
        const std::size_t end = line->rfind(')');
        if (end != std::string::npos && line->compare(end, 3, ") S") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void runOn(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof set, &set), 0);
}

// Two threads that share one processor, each ready to run all the time: each is preempted, waits for the processor
// about as long as it runs, and wakes only once; the one that is then moved to another processor counts a migration.
TEST(ProcessUsage, GivesEachThreadsWaitsPreemptionsAndMigrations) {
    const std::vector<int> processors = allowedProcessors();
    if (processors.size() < 2) GTEST_SKIP() << "needs two processors";
    constexpr auto kSpin = std::chrono::milliseconds(200);
    const char* const names[] = {"zv-usage-moved", "zv-usage-kept"};
    std::latch ready(2);
    std::latch done(2);
    std::atomic<bool> go = false;
    std::atomic<bool> release = false;
    double spunSeconds[2] = {};
    pid_t ids[2] = {};
    std::vector<std::jthread> threads;
    for (int index = 0; index < 2; ++index) {
        threads.emplace_back([&, index] {
            ids[index] = ::gettid();
            ::pthread_setname_np(::pthread_self(), names[index]);
            runOn(processors[0]);
            ready.count_down();
            go.wait(false);
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < kSpin) {}
            spunSeconds[index] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (index == 0) runOn(processors[1]);
            done.count_down();
            release.wait(false);
        });
    }
    // Whatever fails below, the threads are let go before they are joined.
    struct LetGo {
        std::atomic<bool>& go;
        std::atomic<bool>& release;
        ~LetGo() {
            go = true;
            go.notify_all();
            release = true;
            release.notify_all();
        }
    } const letGo{go, release};
    ready.wait();
    // Each is counted from its wait for `go` to its wait for `release`: a thread still on its way to either, or
    // preempted on the way, would count a run or a preemption more on one side of the window than on the other.
    for (const pid_t id : ids) ASSERT_TRUE(waitUntilAsleep(id));
    auto used = test::threadUseOf(::getpid());
    go = true;
    go.notify_all();
    done.wait();
    for (const pid_t id : ids) ASSERT_TRUE(waitUntilAsleep(id));
    const auto after = test::threadUseOf(::getpid());
    release = true;
    release.notify_all();

    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(names[index]);
        test::ThreadUse use = after.at(names[index]);
        use -= used[names[index]];
        EXPECT_GT(use.cpuSeconds, 0.02 * spunSeconds[index]); // less where other work shares the processor
        EXPECT_GT(use.waitingSeconds, 0.2 * spunSeconds[index]);
        // Ready throughout its spin, it either ran or waited for the processor.
        EXPECT_GT(use.cpuSeconds + use.waitingSeconds, 0.95 * spunSeconds[index]);
        EXPECT_LT(use.cpuSeconds + use.waitingSeconds, spunSeconds[index] + 1);
        EXPECT_GE(use.preemptions, 1);
        EXPECT_GE(use.runs - use.preemptions, 1);
        EXPECT_LE(use.runs - use.preemptions, 3);
        EXPECT_EQ(use.migrations, index == 0 ? 1 : 0);
    }
}

// A thread held to one processor and spinning on it: the processors given are that one, busy all the while, whatever
// the rest of the machine does.
TEST(ProcessUsage, GivesTheTimeOfOnlyTheProcessorsGiven) {
    const std::vector<int> processors = allowedProcessors();
    if (processors.empty()) GTEST_SKIP() << "no processor to be held to";
    std::jthread([&] {
        runOn(processors.back());
        const test::MachineTime before = test::givenProcessorsTime();
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {}
        const test::GivenProcessors given = test::givenProcessorsBetween(before, test::givenProcessorsTime());
        EXPECT_EQ(given.count, 1);
        // The kernel counts in ticks of 10 ms or less.
        EXPECT_GT(given.percentBusy, 85);
        EXPECT_LE(given.percentBusy, 100 + 1e-9);
    }).join();
    EXPECT_EQ(test::givenProcessorsTime().processors, static_cast<int>(processors.size()));
    EXPECT_GE(test::machineTime().processors, static_cast<int>(processors.size()));
}

// Two readings of the processors given: busy is a share of the span, never more than all of it, even where the idle
// count stepped back between them.
TEST(ProcessUsage, CountsTheProcessorsGivenBusyAtMostAllTheTime) {
    struct Case {
        test::MachineTime before, after;
        double percentBusy;
    };
    const Case cases[] = {
        {{.busy = 10, .steal = 0, .all = 20, .processors = 2},
         {.busy = 15, .steal = 0, .all = 30, .processors = 2},
         50},
        {{.busy = 10, .steal = 1, .all = 20, .processors = 1},
         {.busy = 10.3, .steal = 1, .all = 20.29, .processors = 1},
         100},
        {{.busy = 10, .steal = 1, .all = 20, .processors = 1},
         {.busy = 10.2, .steal = 1.2, .all = 20.3, .processors = 1},
         50},
        {{.busy = 5, .steal = 0, .all = 9, .processors = 1}, {.busy = 5, .steal = 0, .all = 9, .processors = 1}, 0},
    };
    for (const Case& c : cases) {
        const test::GivenProcessors given = test::givenProcessorsBetween(c.before, c.after);
        EXPECT_EQ(given.count, c.after.processors);
        EXPECT_NEAR(given.percentBusy, c.percentBusy, 1e-9);
    }
}

} // namespace
} // namespace zv
