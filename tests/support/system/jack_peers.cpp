#include "support/system/jack_peers.h"

#include "os/files.h"
#include "support/basics/wait.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace zv::test {
namespace {

/// Each server of a run under a name of its own: one that a row before ended may still be going with its registry
/// when the next row's server of the same role starts, and the next row's clients would find it instead.
int nextServerNumber() {
    static std::atomic<int> number = 0;
    return ++number;
}

} // namespace

JackServer::JackServer(const std::string& role)
    : name_("zv-peers-" + std::to_string(::getpid()) + "-" + role + "-" + std::to_string(nextServerNumber())),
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

JackServer::~JackServer() {
    // One that does not end within the patience is killed, as before.
    process_.terminate();
}

EnvironmentChanges JackServer::clientEnvironment(bool shown) const {
    EnvironmentChanges environment{{"JACK_DEFAULT_SERVER", name_}, {"JACK_NO_START_SERVER", "1"}};
    if (!shown) environment["QT_QPA_PLATFORM"] = "offscreen";
    return environment;
}

namespace {

constexpr std::string_view kToneClient = "jack_simple_client:";

/// The ports of one direction ("input" or "output") that a client other than the card and the tone has, from
/// `jack_lsp -p`: each port's name on a line of its own, and its properties on the next.
std::vector<std::string> clientPorts(const std::string& listing, std::string_view direction) {
    std::vector<std::string> ports;
    std::string port;
    for (std::size_t start = 0; start < listing.size();) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string_view line(listing.data() + start, end - start);
        if (!line.starts_with('\t') && !line.starts_with(' ')) {
            port = line;
        } else if (line.find("properties:") != std::string_view::npos &&
                   line.find(direction) != std::string_view::npos && !port.starts_with("system:") &&
                   !port.starts_with(kToneClient)) {
            ports.push_back(port);
        }
        start = end + 1;
    }
    return ports;
}

/// The RMS of full scale of the 16-bit samples in a WAV file's data; none when it holds no such data. The file is
/// the one that jack_rec wrote for this process, read whole; its chunks are walked within its length.
std::optional<double> rmsOfWave(const std::string& bytes) {
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
    bool sixteenBits = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t length = word(at + 4);
        const std::size_t body = at + 8;
        if (length > bytes.size() - body) return std::nullopt;
        if (bytes.compare(at, 4, "fmt ") == 0 && length >= 16) {
            std::uint16_t bits = 0;
            std::memcpy(&bits, bytes.data() + body + 14, sizeof bits);
            sixteenBits = bits == 16;
        } else if (bytes.compare(at, 4, "data") == 0) {
            if (!sixteenBits || length < 2) return std::nullopt;
            double power = 0;
            const std::size_t samples = length / 2;
            for (std::size_t index = 0; index < samples; ++index) {
                std::int16_t sample = 0;
                std::memcpy(&sample, bytes.data() + body + 2 * index, sizeof sample);
                power += static_cast<double>(sample) * sample;
            }
            return std::sqrt(power / static_cast<double>(samples)) / 32768;
        }
        at = body + length + length % 2;
    }
    return std::nullopt;
}

} // namespace

double JackServer::loudnessOfWhatClientsReceive(const std::filesystem::path& folder) const {
    const EnvironmentChanges environment = clientEnvironment();
    const std::vector<std::string> outputs = clientPorts(runCommand({"jack_lsp", "-p"}, environment).output, "output");
    if (outputs.empty()) return 0;
    const std::filesystem::path wave = folder / (name_ + "-received.wav");
    Command record{"jack_rec", "-f", wave.string(), "-d", "1"};
    record.insert(record.end(), outputs.begin(), outputs.end());
    if (runCommand(record, environment).status != 0) return 0;
    return rmsOfWave(os::readFile(wave).value_or("")).value_or(0);
}

JackTone::JackTone(const JackServer& server) : process_({"jack_simple_client"}, server.clientEnvironment()) {
    const EnvironmentChanges environment = server.clientEnvironment();
    const auto listing = [&] { return runCommand({"jack_lsp", "-p"}, environment).output; };
    std::vector<std::string> inputs;
    const auto ready = [&] {
        const std::string ports = listing();
        inputs = clientPorts(ports, "input");
        return ports.find(std::string(kToneClient) + "output2") != std::string::npos && !inputs.empty();
    };
    if (!waitUntil(ready)) {
        throw std::runtime_error("no tone into a client's input on " + server.name() +
                                 " (ports: " + lastLines(listing(), 20) + "; the server: " + server.lastWords() +
                                 "; the tone: " + lastLines(process_.errors(), 2) + ")");
    }
    // Left to the first input of each pair, right to the second; a client of one input hears the left.
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const std::string output = std::string(kToneClient) + (index % 2 == 0 ? "output1" : "output2");
        mustRun({"jack_connect", output, inputs[index]}, environment);
    }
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
