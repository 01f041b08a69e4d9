// airhushd: the root daemon that keeps awdl0 down while a session asks for a quiet radio.

#include "airhushd/listener.h"
#include "airhushd/protocol.h"
#include "airhushd/service.h"
#include "airhushd/system_hooks.h"

#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sysexits.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/// systemd names the folder in STATE_DIRECTORY.
std::string makeStateFolder() {
    const char* given = std::getenv("STATE_DIRECTORY");
    const char* folder = given && *given ? given : "/var/lib/vantrell";
    ::mkdir(folder, 0755);
    return folder;
}

zv::os::FileDescriptor watchForTermination() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return zv::os::FileDescriptor(signalfd(-1, &signals, SFD_CLOEXEC));
}

} // namespace

int main(int argc, char** argv) {
    using namespace zv;

    if (argc != 2 || !std::string_view(argv[1]).starts_with("com.vantrell.")) {
        std::fputs("vantrell-airhushd <служба com.vantrell.*>\n", stderr);
        return EX_USAGE;
    }
    const std::string name = argv[1];
    const zv_awh_cfg cfg{makeStateFolder() + "/airhushd.state", zv_awh_system_ops(), zv_awh_client_req()};
    const os::FileDescriptor termination = watchForTermination();

    const std::string socketPath = zv_awh_socket_path(name);
    os::FileDescriptor listener = airhushd_open_listener(socketPath);
    if (!listener || !termination) {
        std::perror(socketPath.c_str());
        return EX_OSERR;
    }

    airhushd_service service;
    airhushd_listen(service, std::move(listener), cfg);
    cfg.ops.log("помощник AWDL запущен: " + name);
    airhushd_serve(service, termination.get());
    airhushd_term(service);
    cfg.ops.log("SIGTERM: держатели сняты, restore — выход");
    return EX_OK;
}
