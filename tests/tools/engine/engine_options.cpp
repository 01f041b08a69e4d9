#include "tools/engine/engine_options.h"

#include "engine/link/connect.h"
#include "engine/link/stack_chooser.h"
#include "engine/util/format.h"

#include <climits>
#include <cmath>
#include <stdexcept>

namespace zv::test {

const char* const kEngineUsage = R"(Usage: zv-engine (--device UID|NAME | --sim-card) [options]
Runs the performer's engine without a window until SIGTERM or SIGINT. A failed start exits with the engine's start
code; so does one that the signal gives up while it waits for a device that went during it.

Link      --connect HOST:PORT  --net auto|nw|bsd  --jitter-ms 20..2000
Relay     --relay-token-file FILE  --relay-via NODE  --relay-ca FILE  --relay-plain
          --transport auto|tcp|quic|tcp-plain|udp
Card      --in-device UID  --in-ch A[,B]  --out-ch A[,B]  --buf-frames 16..4096  --allow-silent-input
          --in-gain-db DB  --in-monitor off  --mem off  --sim-voice AMPLITUDE  --sim-in24
Talkback  --talk-device UID  --talk-ch N  --talk-gain-db DB  --talk-test
Blackbox  --bb-dir FOLDER  --bb-low-disk-ok  --bb-trim off  --bb-resend off  --bb-inventory off
Log       --log FILE (standard error without it)
Tests     --test-hold-before-card  just before the card opens, writes "holding before the card" to standard output
          and waits for a line on standard input
          --test-leave-on-line  once a line comes on standard input, leaves the session as the window's Leave does
          and writes "left the session"; a stop is then heard only after that line

ZOLVANE_RELAY_TOKEN stands in for the token's file. ZOLVANE_ROOM_KEY, 64 hexadecimal digits, seals the link.
--relay-token TOKEN is read too, but other users of the computer can read a command line.
)";

const KnownOptions kEngineOptions{
    .flags = {"--relay-plain", "--allow-silent-input", "--sim-card", "--sim-in24", "--talk-test", "--bb-low-disk-ok",
              "--test-hold-before-card", "--test-leave-on-line", "--help"},
    .valued = {"--connect",   "--net",       "--jitter-ms",   "--relay-token-file", "--relay-token",
               "--relay-via", "--relay-ca",  "--transport",   "--device",           "--in-device",
               "--in-ch",     "--out-ch",    "--buf-frames",  "--in-gain-db",       "--in-monitor",
               "--mem",       "--sim-voice", "--talk-device", "--talk-ch",          "--talk-gain-db",
               "--bb-dir",    "--bb-trim",   "--bb-resend",   "--bb-inventory",     "--log"},
};

namespace {

constexpr double kDefaultJitterMs = 300;
constexpr double kLargestGainDb = 20;

/// "3" or "3,4"; any other text leaves the pair as it is.
void readChannelPair(const std::optional<std::string>& text, std::array<int, 2>& pair) {
    const auto pieces = splitAt(',', text ? std::string_view(*text) : "");
    if (pieces.empty() || pieces.size() > 2) return;
    const int first = parsedInteger(pieces[0]).value_or(0);
    const int second = pieces.size() == 2 ? parsedInteger(pieces[1]).value_or(-1) : 0;
    if (first > 0 && second >= 0) pair = {first, second};
}

void readLink(const CommandLine& line, zv_pc_cfg& config) {
    config.connect = line.text("--connect").value_or("");
    config.jitter_ms = line.real("--jitter-ms", 20, 2000).value_or(kDefaultJitterMs);
    config.relay_token = line.relayToken();
    config.relay_via = line.text("--relay-via").value_or("");
    config.relay_ca = line.text("--relay-ca").value_or("");
    config.relay_plain = line.has("--relay-plain");
    config.net = zv_net_mode_parse(line.text("--net").value_or("auto").c_str());
    config.transport = zv_xt_parse(line.text("--transport").value_or("auto").c_str());
    if (config.net < 0) throw std::invalid_argument("--net takes auto, nw or bsd");
    if (config.transport < 0) throw std::invalid_argument("--transport takes auto, tcp, quic, tcp-plain or udp");
}

void readCard(const CommandLine& line, zv_pc_cfg& config) {
    config.device = line.text("--device").value_or("");
    config.in_device = line.text("--in-device").value_or("");
    readChannelPair(line.text("--in-ch"), config.in_ch);
    readChannelPair(line.text("--out-ch"), config.out_ch);
    config.buf_frames = static_cast<std::uint32_t>(line.integer("--buf-frames", 16, 4096).value_or(0));
    config.allow_silent_input = line.has("--allow-silent-input");
    config.in_gain_db = line.real("--in-gain-db", -kLargestGainDb, kLargestGainDb).value_or(0);
    config.in_monitor_off = line.text("--in-monitor") == "off";
    config.mem = line.text("--mem") != "off";
    config.sim = line.has("--sim-card");
    config.sim_voice = line.real("--sim-voice", -HUGE_VAL, HUGE_VAL).value_or(0);
    config.sim_in24 = line.has("--sim-in24");
}

void readTalkback(const CommandLine& line, zv_pc_cfg& config) {
    config.talk_device = line.text("--talk-device").value_or("");
    config.talk_ch = line.integer("--talk-ch", 1, INT_MAX).value_or(1);
    config.talk_gain_db = line.real("--talk-gain-db", -kLargestGainDb, kLargestGainDb).value_or(0);
    config.talk_test = line.has("--talk-test");
}

void readBlackbox(const CommandLine& line, zv_pc_cfg& config) {
    config.bb_dir = line.text("--bb-dir").value_or("");
    config.bb_low_disk_ok = line.has("--bb-low-disk-ok");
    config.bb_trim_off = line.text("--bb-trim") == "off";
    config.rs_off = line.text("--bb-resend") == "off";
    config.bi_off = line.text("--bb-inventory") == "off";
}

} // namespace

zv_pc_cfg engineConfigFrom(const CommandLine& line) {
    zv_pc_cfg config;
    readLink(line, config);
    readCard(line, config);
    readTalkback(line, config);
    readBlackbox(line, config);
    return config;
}

} // namespace zv::test
