#include "standins/producer/producer.h"
#include "support/command_line/command_line.h"

#include <cstdio>
#include <stdexcept>

namespace {

using namespace zv;

constexpr const char* kUsage = R"(Usage: zv-producer [options]
Stands in for the producer until SIGTERM: streams a test signal, assembles the take and asks for its gaps.

  --listen ADDRESS     where a performer connects (127.0.0.1), with --port (47811; 0 is any free one)
  --relay HOST:PORT    wait on a relay instead, with --relay-token, --relay-ca and --transport
  --rate HZ  --jitter-ms MS  --opus  --plain-take  --rolling
  --acknowledge        confirm what has arrived, so that the performer may delete it
  --out FILE.wav       where the latest session's take goes at the end
  --log FILE

ZOLVANE_RELAY_TOKEN stands in for --relay-token. ZOLVANE_ROOM_KEY, 64 hexadecimal digits, seals the link.
)";

const test::KnownOptions kOptions{
    .flags = {"--opus", "--plain-take", "--rolling", "--acknowledge", "--help"},
    .valued = {"--listen", "--port", "--relay", "--relay-token", "--relay-token-file", "--relay-ca", "--transport",
               "--rate", "--jitter-ms", "--out", "--log"},
};

standin::LinkEnd::Options linkFrom(const test::CommandLine& line) {
    const standin::LinkEnd::Options link{
        .listenAddress = line.text("--listen").value_or("127.0.0.1"),
        .listenPort = static_cast<std::uint16_t>(line.integer("--port", 0, UINT16_MAX).value_or(47811)),
        .relay = line.text("--relay").value_or(""),
        .token = line.relayToken().value_or(""),
        .caFile = line.text("--relay-ca").value_or(""),
        .transport = zv_xt_parse(line.text("--transport").value_or("auto").c_str()),
        .roomKey = test::roomKeyFromEnvironment(),
    };
    if (link.transport < 0) throw std::invalid_argument("unknown transport");
    return link;
}

standin::ProducerOptions optionsFrom(const test::CommandLine& line) {
    standin::ProducerOptions options{.link = linkFrom(line)};
    options.rate = static_cast<std::uint32_t>(line.integer("--rate", 8000, 768000).value_or(48000));
    options.jitterSeconds = line.real("--jitter-ms", 1, 5000).value_or(300) / 1000;
    options.opus = line.has("--opus");
    if (line.has("--plain-take")) options.codecs = 0;
    return options;
}

} // namespace

int main(int argc, char** argv) try {
    const test::CommandLine line = test::CommandLine::taken(argc, argv);
    if (line.has("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    line.refuseUnknown(kOptions);
    const std::optional<std::string> out = line.writablePath("--out");
    const test::TerminationSignals termination;
    const zv_log_ptr log = zv_log_open(line.text("--log").value_or(""), false);
    standin::ProducerOptions options = optionsFrom(line);
    options.link.log = log.get();

    const standin::Producer producer(options,
                                     {.rolling = line.has("--rolling"), .acknowledges = line.has("--acknowledge")});
    std::printf("producer at %s\n", producer.address().c_str());
    std::fflush(stdout);
    termination.wait();

    const standin::TakeAssembly take = producer.take();
    std::printf("take of %lu frames from tag %lu, %lu missing\n", take.frames(), take.t0, zv_rs_total(take.missing()));
    if (out && !take.writeWav(*out)) throw std::runtime_error("cannot write " + *out);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "zv-producer: %s\n", error.what());
    return 1;
}
