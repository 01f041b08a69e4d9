#include "engine/blackbox/segment_watch.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zv::blackbox {
namespace {

/// Has the kernel refuse the wait to the nanosecond with `error` from now on, as a filter of system calls written
/// before it existed does.
bool refuseTheWaitToTheNanosecond(int error) {
    std::array<sock_filter, 6> program{{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_epoll_pwait2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    }};
    const sock_fprog filter{.len = program.size(), .filter = program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

/// The names between which the file is moved by a signal that arrives while the watch sleeps.
std::array<char, 4096> movedFrom{};
std::array<char, 4096> movedTo{};

volatile std::sig_atomic_t moved = 0;

void moveTheFile(int) {
    (void)std::rename(movedFrom.data(), movedTo.data());
    moved = 1;
}

/// Whether the watch hears the file moved away in the middle of a sleep shorter than a millisecond, which the wait to
/// the millisecond leaves to a plain sleep.
bool hearsAChangeWithinASleep(SegmentWatch& watch, const std::string& file) {
    const std::string away = file + ".away";
    std::snprintf(movedFrom.data(), movedFrom.size(), "%s", file.c_str());
    std::snprintf(movedTo.data(), movedTo.size(), "%s", away.c_str());
    struct sigaction move{};
    move.sa_handler = moveTheFile;
    const itimerval inTheMiddle{.it_interval = {}, .it_value = {.tv_sec = 0, .tv_usec = 400}};
    if (::sigaction(SIGALRM, &move, nullptr) != 0 || ::setitimer(ITIMER_REAL, &inTheMiddle, nullptr) != 0) ::_exit(255);
    moved = 0;
    watch.sleep(0.9);
    // A signal may come late (a loaded machine, a sanitizer that holds it back): whenever the file moved before the
    // next look, during the sleep or after it, the look must hear it.
    while (moved == 0) ::usleep(100);
    const bool heard = !watch.isQuiet(file);
    if (std::rename(away.c_str(), file.c_str()) != 0) ::_exit(255);
    return heard;
}

/// In a child whose kernel refuses the wait to the nanosecond with `error` (none for 0), the number of turns of 40 in
/// which the watch on an unchanging file heard something, so that the turn looked at the name; 254 where it then heard
/// nothing of the file moved away, 253 where a refused wait heard nothing of the file moved away during a sleep, 255
/// where the child could not run.
int turnsThatLooked(const std::string& file, int error) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (error != 0 && !refuseTheWaitToTheNanosecond(error)) ::_exit(255);
        SegmentWatch watch;
        watch.watch(file);
        int looked = 0;
        for (int turn = 0; turn < 40; ++turn) {
            watch.sleep(2.5);
            if (!watch.isQuiet(file)) {
                ++looked;
                watch.watch(file);
            }
        }
        const std::string away = file + ".away";
        if (std::rename(file.c_str(), away.c_str()) != 0) ::_exit(255);
        watch.sleep(2.5);
        const bool heard = !watch.isQuiet(file);
        if (std::rename(away.c_str(), file.c_str()) != 0) ::_exit(255);
        if (!heard) ::_exit(254);
        // Where the wait is to the nanosecond, what it heard nothing of until its end counts as asked, and a move
        // just after it is heard in the next turn's wait: only the refused wait leaves a plain sleep to be asked for.
        if (error == 0) ::_exit(looked);
        watch.watch(file);
        ::_exit(hearsAChangeWithinASleep(watch, file) ? looked : 253);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 255;
    return WEXITSTATUS(status);
}

TEST(SegmentWatch, HearsOnlyChangesOfTheFileAlsoWhereTheKernelRefusesItsWaitToTheNanosecond) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "segment-watch";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "segment.caf").string();
    ASSERT_GE(::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    struct Case {
        const char* refused;
        int error;
    };
    for (const Case& refusal :
         {Case{"not refused", 0}, Case{"unknown to the filter", ENOSYS}, Case{"forbidden by the filter", EPERM}}) {
        SCOPED_TRACE(refusal.refused);
        EXPECT_EQ(turnsThatLooked(file, refusal.error), 0);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace zv::blackbox
