#include "airhushd/listener.h"

#include "airhushd/own_folder.h"
#include "airhushd/protocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zv {
namespace {

constexpr int kFirstActivationFd = 3;

bool startedBySocketActivation() {
    const char* pid = std::getenv("LISTEN_PID");
    return pid && pid == std::to_string(::getpid());
}

/// Binds with the socket's mode already right, so that nobody else can connect before it is.
bool bindWithMode(int socket, const sockaddr_un& address, mode_t mode) {
    const mode_t previous = ::umask(0777 & ~mode);
    const bool bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    return bound;
}

} // namespace

airhushd_listener airhushd_open_listener(const std::string& path, std::optional<gid_t> group) {
    if (startedBySocketActivation()) return {os::FileDescriptor(kFirstActivationFd), {}};

    const auto address = zv_awh_socket_address(path);
    if (!address) return {{}, path + ": путь длиннее, чем вмещает адрес сокета"};
    if (std::string wrong = airhushd_own_folder(std::filesystem::path(path).parent_path()); !wrong.empty()) {
        return {{}, wrong};
    }
    ::unlink(path.c_str());
    os::FileDescriptor listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const bool listening = listener && bindWithMode(listener.get(), *address, group ? 0660 : 0600) &&
                           (!group || ::fchownat(AT_FDCWD, path.c_str(), -1, *group, AT_SYMLINK_NOFOLLOW) == 0) &&
                           ::listen(listener.get(), SOMAXCONN) == 0;
    if (!listening) return {{}, path + ": " + std::generic_category().message(errno)};
    return {std::move(listener), {}};
}

} // namespace zv
