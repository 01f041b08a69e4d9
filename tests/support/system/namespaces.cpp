#include "support/system/namespaces.h"

#include "os/files.h"
#include "os/folders.h"
#include "support/basics/wait.h"
#include "support/system/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zv::test {
namespace {

/// Holds the name of the test that a process was started for.
constexpr const char* kInsideVariable = "ZV_TEST_IN_NAMESPACES";
/// Marks a whole program that runs in namespaces of its own.
constexpr const char* kProgramInsideVariable = "ZV_PROGRAM_IN_NAMESPACES";
/// Just under the limit that ctest gives a test, so that the output of a hung one is still shown.
constexpr std::chrono::seconds kLongestTest{280};

void check(bool succeeded, const char* what) {
    if (!succeeded) throw std::system_error(os::lastError(), what);
}

std::string currentTestName() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name();
}

bool isInside() {
    if (std::getenv(kProgramInsideVariable)) return true;
    const char* startedFor = std::getenv(kInsideVariable);
    return startedFor && startedFor == currentTestName();
}

/// Where the other users and groups are on the computer: far above the ranges that it gives to people and to
/// containers.
constexpr unsigned kOuterFirstOtherUser = 401000;

/// This test again, behind the `unshare` command given.
ChildProcess startAgain(const Command& unshare) {
    const std::string name = currentTestName();
    Command command = unshare;
    command.insert(command.end(), {os::executablePath(), "--gtest_filter=" + name, "--gtest_color=no",
                                   "--gtest_repeat=1", "--gtest_brief=0"});
    return ChildProcess(command, {{kInsideVariable, name},
                                  {"GTEST_OUTPUT", std::nullopt},
                                  {"GTEST_TOTAL_SHARDS", std::nullopt},
                                  {"GTEST_SHARD_INDEX", std::nullopt}});
}

void takeVerdict(ChildProcess& inside) {
    const std::string name = currentTestName();
    const std::optional<int> status = inside.wait(kLongestTest);
    if (status == 0 && inside.output().find("[       OK ] " + name) != std::string::npos) return;
    ADD_FAILURE() << "in its own namespaces the test "
                  << (status ? "ended with status " + std::to_string(*status) : "did not end") << ":\n"
                  << inside.output() << inside.errors();
}

void runAgainInside() {
    ChildProcess inside = startAgain({"unshare", "--user", "--map-root-user", "--net", "--mount"});
    takeVerdict(inside);
}

std::string userNamespaceOf(const std::string& process) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + process + "/ns/user", error);
}

/// Root and the other users, for a uid_map or a gid_map: only root of the computer may write more than one line.
bool writeIdMap(pid_t process, const char* file, unsigned ownId) {
    std::ofstream map("/proc/" + std::to_string(process) + "/" + file);
    map << "0 " << ownId << " 1\n" << kFirstOtherUser << ' ' << kOuterFirstOtherUser << ' ' << kOtherUsers << '\n';
    return map.flush().good();
}

/// Writes the maps of a process that `unshare` started in new namespaces, once it is there, and lets it go on.
/// False where the users cannot be mapped.
bool mapOtherUsers(ChildProcess& inside) {
    const std::string own = userNamespaceOf("self");
    if (!waitUntil([&] { return userNamespaceOf(std::to_string(inside.pid())) != own; })) {
        throw std::runtime_error("unshare made no user namespace: " + inside.errors());
    }
    if (!writeIdMap(inside.pid(), "gid_map", ::getegid()) || !writeIdMap(inside.pid(), "uid_map", ::geteuid())) {
        inside.kill();
        return false;
    }
    inside.send("\n");
    return true;
}

/// In front of a program: a shell that waits, in namespaces not yet mapped, until the maps are written, so that
/// its program starts as root.
const Command kUnshareForUsers{
    "unshare", "--user", "--net", "--mount", "sh", "-c", "read mapped && exec \"$0\" \"$@\""};

/// Returns false, with the test skipped, where the users cannot be mapped.
bool runAgainInsideWithUsers() {
    ChildProcess inside = startAgain(kUnshareForUsers);
    if (!mapOtherUsers(inside)) return false;
    takeVerdict(inside);
    return true;
}

/// Where the test keeps the files that it puts in place of the machine's: the memory file system that it mounts on
/// /run, which only its own mount namespace sees. Tests that run side by side set up in the same moment, and a copy
/// in the machine's shared temporary folder could be bound by another test, carrying its names into this one. The
/// copy stays in place while the test runs: a program that the test starts may mount its own file over the system
/// file in turn, which the kernel refuses on a file that has been removed.
constexpr const char* kPrivateFolder = "/run";

void replaceSystemFile(const char* path, const std::string& text) {
    std::string copy =
        (std::filesystem::path(kPrivateFolder) / std::filesystem::path(path).filename()).string() + "-XXXXXX";
    const os::FileDescriptor file(::mkostemp(copy.data(), O_CLOEXEC));
    check(file.valid(), "make a system file");
    const std::error_code written = os::writeAll(file.get(), text);
    const bool mounted = !written && ::fchmod(file.get(), os::kPublicFileMode) == 0 &&
                         ::mount(copy.c_str(), path, nullptr, MS_BIND, nullptr) == 0;
    const std::error_code failure = written ? written : os::lastError();
    if (!mounted) {
        ::unlink(copy.c_str());
        throw std::system_error(failure, "put a system file in place");
    }
}

void bringUpLoopback() {
    mustRun({"ip", "link", "set", "lo", "up"});
}

void prepareInside() {
    bringUpLoopback();
    // This also hides the sockets through which the machine's own resolver would be asked.
    check(::mount("tmpfs", kPrivateFolder, "tmpfs", 0, nullptr) == 0, "mount /run");
    replaceSystemFile("/etc/hosts", "");
}

os::FileDescriptor currentNetwork() {
    os::FileDescriptor handle(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    check(handle.valid(), "open the network namespace");
    return handle;
}

/// Takes the calling thread back to the network that it was in.
struct ReturnTicket {
    ~ReturnTicket() { ::setns(origin.get(), CLONE_NEWNET); }
    const os::FileDescriptor origin = currentNetwork();
};

void bringUp(const VethEnd& end) {
    if (!end.address.empty()) mustRun({"ip", "address", "add", end.address, "dev", end.name});
    mustRun({"ip", "link", "set", end.name, "up"});
}

void waitForCarrier(const VethEnd& end) {
    const auto isUp = [&] { return mustRun({"ip", "link", "show", end.name}).find("state UP") != std::string::npos; };
    if (!waitUntil(isUp)) throw std::runtime_error(end.name + " did not come up");
}

} // namespace

bool inOwnNamespaces(const std::vector<NamedHost>& hosts) {
    if (!isInside()) {
        runAgainInside();
        return false;
    }
    prepareInside();
    setNamedHosts(hosts);
    return true;
}

bool inOwnNamespacesWithUsers(const std::vector<NamedHost>& hosts) {
    if (!isInside()) {
        if (!runAgainInsideWithUsers()) {
            [] {
                GTEST_SKIP() << "only root of the computer may map the users " << kFirstOtherUser << " to "
                             << kFirstOtherUser + kOtherUsers - 1 << " into the test's namespaces";
            }();
        }
        return false;
    }
    prepareInside();
    setNamedHosts(hosts);
    return true;
}

Command asUser(uid_t user, const std::vector<gid_t>& groups, const Command& command) {
    std::string groupList;
    for (const gid_t group : groups) groupList += (groupList.empty() ? "" : ",") + std::to_string(group);
    Command wrapped{"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                    groups.empty() ? "--clear-groups" : "--groups=" + groupList, "--"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

void setNamedGroups(const std::vector<NamedGroup>& groups) {
    if (!isInside()) throw std::logic_error("refusing to rewrite the machine's own /etc/group");
    std::string text = "root:x:0:\n";
    for (const NamedGroup& group : groups) text += group.name + ":x:" + std::to_string(group.gid) + ":\n";
    replaceSystemFile("/etc/group", text);
}

void setSubordinateIds(const std::vector<SubordinateIds>& ranges) {
    if (!isInside()) throw std::logic_error("refusing to rewrite the machine's own /etc/subuid");
    std::string text;
    std::string users = "root:x:0:0:root:/root:/bin/sh\n";
    for (const SubordinateIds& range : ranges) {
        const std::string owner = std::to_string(range.owner);
        text += owner + ':' + std::to_string(range.first) + ':' + std::to_string(range.count) + '\n';
        users += "user" + owner + ":x:" + owner + ':' + owner + "::/:/bin/sh\n";
    }
    replaceSystemFile("/etc/subuid", text);
    replaceSystemFile("/etc/subgid", text);
    // The tools that take subordinate ids look their user up by name.
    replaceSystemFile("/etc/passwd", users);
}

void startAgainInOwnNamespaces(char** argv, const char* insideVariable) {
    std::vector<std::string> words{"unshare", "--user", "--map-root-user", "--net", "--mount", os::executablePath()};
    for (char** word = argv + 1; *word; ++word) words.emplace_back(*word);
    std::vector<char*> arguments;
    arguments.reserve(words.size() + 1);
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    ::setenv(insideVariable, "1", 1); // NOLINT(concurrency-mt-unsafe): first thing in main, before any thread.
    ::execvp(arguments[0], arguments.data());
    throw std::system_error(os::lastError(), "start unshare");
}

void runProgramInOwnNamespaces(char** argv, const std::vector<NamedHost>& hosts) {
    if (!std::getenv(kProgramInsideVariable)) startAgainInOwnNamespaces(argv, kProgramInsideVariable);
    prepareInside();
    setNamedHosts(hosts);
}

void runProgramInOwnNamespacesWithUsers(char** argv) {
    if (std::getenv(kProgramInsideVariable)) {
        prepareInside();
        return;
    }
    Command command = kUnshareForUsers;
    command.emplace_back(os::executablePath());
    for (char** word = argv + 1; *word; ++word) command.emplace_back(*word);
    ChildProcess inside(command, {{kProgramInsideVariable, "1"}});
    if (!mapOtherUsers(inside)) throw std::runtime_error("only root of the computer may map other users");
    const std::optional<int> status = inside.wait(std::chrono::hours(24));
    std::fputs(inside.output().c_str(), stdout);
    std::fputs(inside.errors().c_str(), stderr);
    std::exit(status.value_or(EXIT_FAILURE)); // NOLINT(concurrency-mt-unsafe): first thing in main, before any thread.
}

void setNamedHosts(const std::vector<NamedHost>& hosts) {
    if (!isInside()) throw std::logic_error("refusing to rewrite the machine's own /etc/hosts");
    std::ofstream file("/etc/hosts");
    file << "127.0.0.1 localhost\n";
    for (const NamedHost& host : hosts) file << host.address << ' ' << host.name << '\n';
    check(file.flush().good(), "write /etc/hosts");
}

void usePrivateSharedMemory() {
    if (!isInside()) throw std::logic_error("refusing to hide the machine's own /dev/shm");
    check(::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0, "mount /dev/shm");
}

dev_t mountDiskOfItsOwn(const std::filesystem::path& folder) {
    if (!isInside()) throw std::logic_error("refusing to mount a disk in the machine's own namespaces");
    std::filesystem::create_directory(folder);
    check(::mount("tmpfs", folder.c_str(), "tmpfs", 0, nullptr) == 0, "mount a disk of its own");
    struct stat status{};
    check(::stat(folder.c_str(), &status) == 0, "look at a disk of its own");
    return status.st_dev;
}

bool unmountOnceFree(const std::filesystem::path& folder) {
    return waitUntil([&] { return ::umount2(folder.c_str(), 0) == 0; });
}

NetworkNamespace::NetworkNamespace() {
    const ReturnTicket ticket;
    check(::unshare(CLONE_NEWNET) == 0, "make a network namespace");
    handle_ = currentNetwork();
    bringUpLoopback();
}

void NetworkNamespace::run(const std::function<void()>& work) const {
    const ReturnTicket ticket;
    check(::setns(handle_.get(), CLONE_NEWNET) == 0, "enter a network namespace");
    work();
}

std::string NetworkNamespace::path() const {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(handle_.get());
}

void joinByVeth(const VethEnd& here, const NetworkNamespace& other, const VethEnd& there) {
    mustRun({"ip", "link", "add", here.name, "type", "veth", "peer", "name", there.name, "netns", other.path()});
    bringUp(here);
    other.run([&] {
        bringUp(there);
        waitForCarrier(there);
    });
    waitForCarrier(here);
}

} // namespace zv::test
