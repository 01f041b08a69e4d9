// zv-relay: the stand-in relay as a program. It runs until SIGTERM or SIGINT.

#include "os/arguments.h"
#include "os/files.h"
#include "standins/relay/relay.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage = "usage: zv-relay [--address IP] [--port N] [--cert PEM --key PEM] [--name NODE]\n"
                               "                [--token-file FILE] [--udp-ports N] [--kbps N]\n"
                               "ZOLVANE_RELAY_TOKEN also gives the token, and --token TOKEN, which other users\n"
                               "of the computer can read on the command line.\n";

std::string tokenOf(const std::string& path) {
    constexpr std::size_t kLongestToken = 4096;
    const zv::os::SecretLine token = zv::os::readSecretLine(path, kLongestToken);
    if (!token.line) throw std::invalid_argument("--token-file: " + path + " " + token.refusal);
    return *token.line;
}

std::string contentOf(const std::string& path) {
    const auto content = zv::os::readFile(path);
    if (!content) throw std::invalid_argument("cannot read " + path);
    return *content;
}

/// The whole of `value` as a whole number from 0 to `highest`.
unsigned numberOf(const std::string& name, const std::string& value, unsigned highest) {
    unsigned number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number > highest)
        throw std::invalid_argument(name + " takes a whole number from 0 to " + std::to_string(highest) + ", not \"" +
                                    value + "\"");
    return number;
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
            options.port = static_cast<std::uint16_t>(numberOf(name, value, UINT16_MAX));
        else if (name == "--cert")
            options.certificatePem = contentOf(value);
        else if (name == "--key")
            options.keyPem = contentOf(value);
        else if (name == "--name")
            options.name = value;
        else if (name == "--token")
            options.token = value;
        else if (name == "--token-file")
            options.token = tokenOf(value);
        else if (name == "--udp-ports")
            options.udpPorts = numberOf(name, value, UINT16_MAX);
        else if (name == "--kbps")
            options.kbps = numberOf(name, value, UINT32_MAX);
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

    if (std::find(arguments + 1, arguments + count, std::string_view("--help")) != arguments + count) {
        std::fputs(kUsage, stdout);
        return 0;
    }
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
