#pragma once

/// Gives a test a network of its own, where it is root, may listen on port 443 and decides what names mean.
///
///     TEST(Account, SignsIn) {
///         if (!test::inOwnNamespaces({{"api.zolvane.test", "127.0.0.2"}})) return;
///         ...
///     }

#include "os/file_descriptor.h"
#include "support/system/child_process.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zv::test {

struct NamedHost {
    std::string name;
    std::string address;
};

/// Call first in a test's body. In the original process it runs this one test again in new user, network and
/// mount namespaces, takes over its verdict and returns false. There it returns true, with loopback up,
/// an empty /run and `hosts` in /etc/hosts. A fixture's constructor runs in both processes.
[[nodiscard]] bool inOwnNamespaces(const std::vector<NamedHost>& hosts = {});

/// The users and groups besides root that a test in namespaces made by `inOwnNamespacesWithUsers` may play:
/// from `kFirstOtherUser` on, `kOtherUsers` of them, each with a group of the same number.
constexpr uid_t kFirstOtherUser = 1000;
constexpr int kOtherUsers = 20;

/// `inOwnNamespaces`, with the other users above besides root. Only root of the computer may map them: for
/// anybody else the test is skipped, and says why.
[[nodiscard]] bool inOwnNamespacesWithUsers(const std::vector<NamedHost>& hosts = {});

/// Runs `command` as `user` (one of the other users), with `groups` as its only groups.
[[nodiscard]] Command asUser(uid_t user, const std::vector<gid_t>& groups, const Command& command);

/// The same for a whole program, first thing in its `main`; where the users cannot be mapped, it throws.
/// The program's output reaches the original process's streams once it has ended.
void runProgramInOwnNamespacesWithUsers(char** argv);

struct NamedGroup {
    std::string name;
    gid_t gid = 0;
};

/// Replaces /etc/group with root's group and `groups`; only inside a test's or a program's own namespaces.
void setNamedGroups(const std::vector<NamedGroup>& groups);

/// `count` ids from `first` that `owner` may take as uids and gids in user namespaces of its own.
struct SubordinateIds {
    uid_t owner = 0;
    uid_t first = 0;
    unsigned count = 0;
};

/// Replaces /etc/subuid and /etc/subgid, and /etc/passwd with root and the owners, each named "user" and its
/// number; only inside a test's or a program's own namespaces.
void setSubordinateIds(const std::vector<SubordinateIds>& ranges);

/// The same for a whole program, first thing in its `main`. In the original process it starts the program again,
/// with the same arguments, in new namespaces, and does not return; there it returns, set up as for a test.
void runProgramInOwnNamespaces(char** argv, const std::vector<NamedHost>& hosts = {});

/// Starts this program again with the same arguments as root of new user, network and mount namespaces, with
/// `insideVariable` set in its environment, and so does not return; throws when it cannot.
[[noreturn]] void startAgainInOwnNamespaces(char** argv, const char* insideVariable);

/// Replaces the names in /etc/hosts; only inside a test's or a program's own namespaces.
void setNamedHosts(const std::vector<NamedHost>& hosts);

/// Gives the namespaces an empty /dev/shm of their own, which vanishes with them, so that what programs started
/// there leave in it (a JACK server's registry and semaphores) neither outlives them nor meets what others left.
void usePrivateSharedMemory();

/// Mounts an empty memory file system at `folder`, which it makes, so that what the test keeps there stands on a disk
/// of its own, and returns that disk; only inside a test's own namespaces. Throws when it cannot.
dev_t mountDiskOfItsOwn(const std::filesystem::path& folder);

/// Unmounts the disk at `folder` once no file on it is open any more, as a disk's thread may still hold its copies of
/// the files for a moment after it has answered. False where one was still open when patience ran out.
[[nodiscard]] bool unmountOnceFree(const std::filesystem::path& folder);

/// A further machine, with loopback up; only inside a test's own namespaces.
class NetworkNamespace {
public:
    NetworkNamespace();

    /// Runs `work` on the calling thread inside this network.
    /// The sockets, threads and child processes that it makes stay there.
    void run(const std::function<void()>& work) const;

    /// Names this network to `ip link set ... netns` and to `nsenter --net=`.
    [[nodiscard]] std::string path() const;

private:
    os::FileDescriptor handle_;
};

struct VethEnd {
    std::string name;
    std::string address; ///< With its prefix length, as in "10.7.0.1/24"; empty for none.
};

/// Lays a cable from the calling thread's network to `other` and waits until both ends carry traffic.
void joinByVeth(const VethEnd& here, const NetworkNamespace& other, const VethEnd& there);

} // namespace zv::test
