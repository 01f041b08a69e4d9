// Preloaded into a program, this asks airhushd for a hold before the program's own code runs, prints what came
// back ("ok=... up=..." or "closed"), and ends the program. AWDL_HOLD_SOCKET names the daemon's socket.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string askForHold(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    // NOLINTBEGIN(concurrency-mt-unsafe): this runs before the program starts a thread.
    const int daemon = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (daemon < 0) return std::string("socket: ") + std::strerror(errno);
    if (::connect(daemon, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::string("connect: ") + std::strerror(errno);
    }
    // NOLINTEND(concurrency-mt-unsafe)
    constexpr std::string_view request = "op=hold\n";
    std::array<char, 512> reply{};
    if (::send(daemon, request.data(), request.size(), MSG_NOSIGNAL) < 0) return "closed";
    const ssize_t size = ::recv(daemon, reply.data(), reply.size(), 0);
    if (size <= 0) return "closed";
    std::string text(reply.data(), static_cast<std::size_t>(size));
    for (char& character : text) character = character == '\n' ? ' ' : character;
    return text;
}

__attribute__((constructor)) void holdAsThisProgram() {
    const char* path = std::getenv("AWDL_HOLD_SOCKET");
    if (!path) return;
    std::printf("%s\n", askForHold(path).c_str());
    std::fflush(stdout);
    ::_exit(0);
}

} // namespace
