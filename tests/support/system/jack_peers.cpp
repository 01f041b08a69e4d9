#include "support/system/jack_peers.h"

#include "os/files.h"
#include "support/basics/wait.h"

#include <unistd.h>

#include <stdexcept>

namespace zv::test {

JackServer::JackServer(const std::string& role)
    : name_("zv-peers-" + std::to_string(::getpid()) + "-" + role),
      process_({"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", std::to_string(kPeerRate), "-p",
                std::to_string(kPeerPeriodFrames)},
               {{"JACK_NO_AUDIO_RESERVATION", "1"}}) {
    const auto answers = [&] {
        return runCommand({"jack_wait", "-s", name_, "-c"}).output.find("not") == std::string::npos;
    };
    if (!waitUntil(answers)) {
        throw std::runtime_error("jackd " + name_ + " does not start: " + lastLines(process_.errors(), 2));
    }
}

EnvironmentChanges JackServer::clientEnvironment(bool shown) const {
    EnvironmentChanges environment{{"JACK_DEFAULT_SERVER", name_}, {"JACK_NO_START_SERVER", "1"}};
    if (!shown) environment["QT_QPA_PLATFORM"] = "offscreen";
    return environment;
}

JamulusCall::JamulusCall(const std::filesystem::path& folder, bool shown) : card_("client") {
    const std::filesystem::path log = folder / "jamulus-server.log";
    server_.emplace(Command{"Jamulus", "-s", "-n", "-p", "22124", "-l", log},
                    EnvironmentChanges{{"QT_QPA_PLATFORM", "offscreen"}});
    Command client{"Jamulus", "-c", "127.0.0.1:22124"};
    if (!shown) client.insert(client.begin() + 1, "-n");
    client_.emplace(client, card_.clientEnvironment(shown));
    if (!waitUntil([&] { return os::readFile(log).value_or("").find("connected") != std::string::npos; })) {
        throw std::runtime_error("the Jamulus client does not connect: " + lastLines(client_->errors(), 2));
    }
}

} // namespace zv::test
