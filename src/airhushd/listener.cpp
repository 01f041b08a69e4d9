#include "airhushd/listener.h"

#include "airhushd/protocol.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace zv {
namespace {

constexpr int kFirstActivationFd = 3;

bool startedBySocketActivation() {
    const char* pid = std::getenv("LISTEN_PID");
    return pid && pid == std::to_string(::getpid());
}

} // namespace

os::FileDescriptor airhushd_open_listener(const std::string& path) {
    if (startedBySocketActivation()) return os::FileDescriptor(kFirstActivationFd);

    const auto address = zv_awh_socket_address(path);
    if (!address) {
        errno = ENAMETOOLONG;
        return {};
    }
    ::mkdir(std::filesystem::path(path).parent_path().c_str(), 0755);
    ::unlink(path.c_str());
    os::FileDescriptor listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const bool listening = listener &&
                           ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
                           ::chmod(path.c_str(), 0666) == 0 && ::listen(listener.get(), SOMAXCONN) == 0;
    return listening ? std::move(listener) : os::FileDescriptor();
}

} // namespace zv
