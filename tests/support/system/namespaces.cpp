#include "support/system/namespaces.h"

#include "os/files.h"
#include "os/folders.h"
#include "support/system/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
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

void runAgainInside() {
    const std::string name = currentTestName();
    ChildProcess inside({"unshare", "--user", "--map-root-user", "--net", "--mount", os::executablePath(),
                         "--gtest_filter=" + name, "--gtest_color=no", "--gtest_repeat=1", "--gtest_brief=0"},
                        {{kInsideVariable, name},
                         {"GTEST_OUTPUT", std::nullopt},
                         {"GTEST_TOTAL_SHARDS", std::nullopt},
                         {"GTEST_SHARD_INDEX", std::nullopt}});
    const std::optional<int> status = inside.wait(kLongestTest);
    if (status == 0 && inside.output().find("[       OK ] " + name) != std::string::npos) return;
    ADD_FAILURE() << "in its own namespaces the test "
                  << (status ? "ended with status " + std::to_string(*status) : "did not end") << ":\n"
                  << inside.output() << inside.errors();
}

void bringUpLoopback() {
    mustRun({"ip", "link", "set", "lo", "up"});
}

void prepareInside() {
    bringUpLoopback();
    const std::filesystem::path hosts = os::folder(os::Folder::temporary) / "hosts";
    check(!os::writeFileAtomically(hosts, "", os::kPublicFileMode), "write hosts");
    check(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0, "mount /etc/hosts");
    // This also hides the sockets through which the machine's own resolver would be asked.
    check(::mount("tmpfs", "/run", "tmpfs", 0, nullptr) == 0, "mount /run");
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

void startAgainInOwnNamespaces(char** argv, const char* insideVariable) {
    std::vector<std::string> words{"unshare", "--user", "--map-root-user", "--net", "--mount", os::executablePath()};
    for (char** word = argv + 1; *word; ++word) words.emplace_back(*word);
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    ::setenv(insideVariable, "1", 1);
    ::execvp(arguments[0], arguments.data());
    throw std::system_error(os::lastError(), "start unshare");
}

void runProgramInOwnNamespaces(char** argv, const std::vector<NamedHost>& hosts) {
    if (!std::getenv(kProgramInsideVariable)) startAgainInOwnNamespaces(argv, kProgramInsideVariable);
    prepareInside();
    setNamedHosts(hosts);
}

void setNamedHosts(const std::vector<NamedHost>& hosts) {
    if (!isInside()) throw std::logic_error("refusing to rewrite the machine's own /etc/hosts");
    std::ofstream file("/etc/hosts");
    file << "127.0.0.1 localhost\n";
    for (const NamedHost& host : hosts) file << host.address << ' ' << host.name << '\n';
    check(file.flush().good(), "write /etc/hosts");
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
