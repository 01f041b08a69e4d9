// airhushd: the root daemon that keeps awdl0 down while a session asks for a quiet radio.

#include "airhushd/listener.h"
#include "airhushd/own_folder.h"
#include "airhushd/protocol.h"
#include "airhushd/service.h"
#include "airhushd/system_hooks.h"
#include "os/log_text.h"

#include <sys/signalfd.h>
#include <sysexits.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/// systemd names the folder in STATE_DIRECTORY.
std::string stateFolder() {
    const char* given = std::getenv("STATE_DIRECTORY");
    return given && *given ? given : "/var/lib/vantrell";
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
    const std::string folder = stateFolder();
    if (const std::string wrong = airhushd_own_folder(folder); !wrong.empty()) {
        std::fprintf(stderr, "папка состояния не годится: %s\n", os::loggable(wrong).c_str());
        return EX_CONFIG;
    }
    const zv_awh_cfg cfg{folder + "/airhushd.state", zv_awh_system_ops(), zv_awh_access_rule(), zv_awh_client_req()};
    if (!cfg.access.group) cfg.ops.log("группы " + cfg.access.group_name + " нет: держать может только root");
    const os::FileDescriptor termination = watchForTermination();

    airhushd_listener listener = airhushd_open_listener(zv_awh_socket_path(name), cfg.access.group);
    if (!listener.socket || !termination) {
        std::fprintf(stderr, "%s\n", listener.socket ? "signalfd не создан" : os::loggable(listener.error).c_str());
        return EX_OSERR;
    }

    airhushd_service service;
    airhushd_listen(service, std::move(listener.socket), cfg);
    cfg.ops.log("помощник AWDL запущен: " + name);
    airhushd_serve(service, termination.get());
    airhushd_term(service);
    cfg.ops.log("SIGTERM: держатели сняты, restore — выход");
    return EX_OK;
}
