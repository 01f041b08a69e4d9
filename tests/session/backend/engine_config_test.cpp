#include "session/backend/engine_config.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

EngineConfig parsed(const QString& options, const QProcessEnvironment& environment = {}) {
    return EngineConfig::from(("app --connect h:1 " + options).split(' '), environment, UserDefaults()).value();
}

TEST(EngineConfig, AnOptionThatMakesNoSenseChangesNothing) {
    for (const char* option : {"--jitter-ms 19.9",     "--jitter-ms nan",
                               "--talk-gain-db 20.01", "--in-gain-db -25",
                               "--talk-ch 0",          "--talk-ch 2147483648",
                               "--buf-frames 15",      "--buf-frames 4097",
                               "--in-monitor OFF",     "--in-ch 0,1",
                               "--in-ch 3,-1",         "--in-ch 3,4,5",
                               "--in-ch 4294967297",   "--out-ch 1,99999999999",
                               "--sim-voice 0,5",      "--sim-voice inf",
                               "--sim-voice 1.5",      "--sim-voice -0.5",
                               "--sim-voice nan",      "--bb-seg-min 0",
                               "--bb-seg-min 61"}) {
        EXPECT_EQ(parsed(option), EngineConfig{.connect = "h:1"}) << option;
    }
    EXPECT_EQ(
        parsed(
            "--jitter-ms 2000 --in-ch 3 --out-ch 3,,4 --buf-frames 16 --in-gain-db -20 --in-monitor off --bb-seg-min 0.1 "
            "--sim-voice 1 --device --log"),
        (EngineConfig{.connect = "h:1",
                      .jitterMs = 2000,
                      .device = "--log",
                      .inCh = {3, 0},
                      .outCh = {3, 4},
                      .bufferFrames = 16,
                      .inGainDB = -20,
                      .inMonitorOff = true,
                      .simVoice = 1,
                      .bbSegmentMinutes = 0.1}));
}

TEST(EngineConfig, TheCommandLineComesBeforeTheEnvironmentAndThePreferences) {
    QProcessEnvironment environment;
    environment.insert("ZOLVANE_RELAY_TOKEN", "from-environment");
    EXPECT_EQ(parsed("", environment).relayToken, "from-environment");
    EXPECT_EQ(parsed("--relay-token ", environment).relayToken, "");

    UserDefaults defaults;
    EXPECT_FALSE(EngineConfig::from({"app", "--connect"}, {}, defaults));
    defaults.set(EngineConfig::transportKey, " UDP\t");
    EXPECT_EQ(EngineConfig::local({"app", "--connect", "h:1", "--relay-token", "t"}, defaults),
              EngineConfig{.transport = "udp"});
    defaults.set(EngineConfig::transportKey, "quic");
    EXPECT_EQ(EngineConfig::local({"app"}, defaults), EngineConfig());

    const ZVAudioResolved audio{
        .device = ZVAudioDevice{.uid = "card"}, .inCh = {5, 6}, .outCh = {3, 4}, .bufferFrames = 64};
    EXPECT_EQ(EngineConfig().with(audio, {"--buf-frames", "128", "--in-monitor", "off"}, 25, {}, true),
              (EngineConfig{.device = "card",
                            .inCh = {0, 0},
                            .outCh = {3, 4},
                            .bufferFrames = 128,
                            .inMonitorOff = true,
                            .talkGainDB = 25}));
}

// A card without inputs records from none, whatever channel the card before it recorded from, which it lacks; with no
// card at all the channels stay for the one that comes.
TEST(EngineConfig, ACardWithoutInputsRecordsFromNoChannel) {
    const EngineConfig before{.device = "interface", .inCh = {3, 4}, .outCh = {5, 6}};
    const ZVAudioResolved headphones{
        .device = ZVAudioDevice::withChannels("phones", "phones", 0, 2, 48000), .inCh = {0, 0}, .outCh = {1, 2}};
    EXPECT_EQ(before.with(headphones).inCh, (ChannelPair{0, 0}));
    EXPECT_EQ(before.with(headphones, {"--in-ch", "2"}, {}, {}, {}).inCh, (ChannelPair{2, 0})) << "as asked";
    const EngineConfig none = before.with(ZVAudioResolved{.inCh = {0, 0}, .outCh = {0, 0}});
    EXPECT_EQ(none.inCh, before.inCh);
    EXPECT_EQ(none.outCh, before.outCh);
    EXPECT_EQ(none.device, std::nullopt);
}

} // namespace
} // namespace zv
