#include "airhushd/system_hooks.h"

#include "airhushd/protocol.h"
#include "os/file_descriptor.h"
#include "os/log_text.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace zv {
namespace {

/// Runs one interface request on awdl0. Returns 0 or the errno.
/// Any socket carries interface requests; a local one lets the daemon do without Internet sockets altogether.
int askInterface(unsigned long operation, ifreq& request) {
    const os::FileDescriptor control(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    std::strncpy(request.ifr_name, kAwdlInterface, IFNAMSIZ - 1);
    return control && ::ioctl(control.get(), operation, &request) == 0 ? 0 : errno;
}

int get_up_() {
    ifreq request{};
    const int error = askInterface(SIOCGIFFLAGS, request);
    if (error != 0) return error == ENODEV || error == ENXIO ? kAwhDown : kAwhUnknown;
    return (request.ifr_flags & IFF_UP) != 0 ? kAwhUp : kAwhDown;
}

bool set_up_(bool up) {
    ifreq request{};
    if (askInterface(SIOCGIFFLAGS, request) != 0) return false;
    request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    return askInterface(SIOCSIFFLAGS, request) == 0;
}

bool alive_(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// A client's program path or name goes into lines, and could hold a line end of its own.
void log_(const std::string& line) {
    std::fprintf(stderr, "%s\n", os::loggable(line).c_str());
}

} // namespace

zv_awh_ops zv_awh_system_ops() {
    return {get_up_, set_up_, alive_, log_};
}

} // namespace zv
