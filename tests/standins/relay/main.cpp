// zv-relay: the stand-in relay as a program. It runs until SIGTERM or SIGINT.

#include "os/arguments.h"
#include "os/files.h"
#include "standins/relay/relay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kUsage = "usage: zv-relay [--address IP] [--port N] [--cert PEM --key PEM] [--name NODE]\n"
                               "                [--token-file FILE] [--udp-ports N] [--kbps N]\n"
                               "ZOLVANE_RELAY_TOKEN also gives the token, and --token TOKEN, which other users\n"
                               "of the computer can read on the command line.\n";

std::string contentOf(const std::string& path) {
    const auto content = zv::os::readFile(path);
    if (!content) throw std::invalid_argument("cannot read " + path);
    return *content;
}

zv::standin::Relay::Options parseOptions(std::span<char*> arguments) {
    zv::standin::Relay::Options options;
    for (; !arguments.empty(); arguments = arguments.subspan(2)) {
        const std::string name = arguments[0];
        if (arguments.size() < 2) throw std::invalid_argument(name + " needs a value");
        const std::string value = arguments[1];
        if (name == "--address")
            options.address = value;
        else if (name == "--port")
            options.port = static_cast<std::uint16_t>(std::stoul(value));
        else if (name == "--cert")
            options.certificatePem = contentOf(value);
        else if (name == "--key")
            options.keyPem = contentOf(value);
        else if (name == "--name")
            options.name = value;
        else if (name == "--token")
            options.token = value;
        else if (name == "--token-file")
            options.token = contentOf(value).substr(0, contentOf(value).find('\n'));
        else if (name == "--udp-ports")
            options.udpPorts = static_cast<unsigned>(std::stoul(value));
        else if (name == "--kbps")
            options.kbps = static_cast<unsigned>(std::stoul(value));
        else
            throw std::invalid_argument("unknown option " + name);
    }
    return options;
}

} // namespace

int main(int count, char** arguments) try {
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    zv::standin::Relay::Options options = parseOptions({arguments + 1, arguments + count});
    if (const char* token = std::getenv("ZOLVANE_RELAY_TOKEN"); token && options.token.empty()) options.token = token;
    zv::os::hideSecretArguments(count, arguments, {"--token"});
    const zv::standin::Relay relay(options);
    std::printf("listening on port %u\n", relay.port());
    std::fflush(stdout);
    int signal = 0;
    return sigwait(&endings, &signal);
} catch (const std::exception& error) {
    std::fprintf(stderr, "zv-relay: %s\n%s", error.what(), kUsage);
    return 2;
}
