#include "session/backend/engine_config.h"

#include "base/audio/audio_choice.h"
#include "engine/session/engine.h"
#include "os/crypto.h"
#include "runtime/arguments.h"
#include "runtime/numbers.h"

#include <algorithm>

namespace zv {
namespace {

std::optional<ChannelPair> channelPair(const std::optional<QString>& text) {
    const QStringList pieces = text.value_or("").split(',', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 2) return std::nullopt;
    const auto first = parseInt32(pieces.first());
    const auto second = parseInt32(pieces.value(1, "0"));
    if (!(first > 0 && second >= 0)) return std::nullopt;
    return ChannelPair{*first, *second};
}

constexpr double kShortestSegmentMinutes = 0.05;
constexpr double kLongestSegmentMinutes = 60;

std::optional<double> realOption(const QStringList& arguments, const char* option, double lowest, double highest) {
    const auto value = parseReal(optionValue(arguments, option).value_or(""));
    return value >= lowest && value <= highest ? value : std::nullopt;
}

/// The options that win over the performer's own audio settings.
EngineConfig withAudioOptions(EngineConfig config, const QStringList& arguments) {
    constexpr double kGain = EngineConfig::kLargestGainDB;
    const auto value = [&](const char* option) { return optionValue(arguments, option); };
    config = config.with(value("--in-ch"), value("--out-ch"), value("--buf-frames"));
    if (const auto monitor = value("--in-monitor")) config.inMonitorOff = monitor == "off";
    if (const auto device = value("--talk-device")) config.talkDevice = device;
    if (const auto channel = parseInt32(value("--talk-ch").value_or("")); channel > 0) config.talkCh = *channel;
    config.talkGainDB = realOption(arguments, "--talk-gain-db", -kGain, kGain).value_or(config.talkGainDB);
    config.inGainDB = realOption(arguments, "--in-gain-db", -kGain, kGain).value_or(config.inGainDB);
    return config;
}

std::optional<QString> uidOf(const std::optional<ZVAudioDevice>& device) {
    return device ? std::optional(device->uid) : std::nullopt;
}

} // namespace

std::optional<EngineConfig> EngineConfig::from(const QStringList& arguments, const QProcessEnvironment& environment,
                                               const UserDefaults& defaults) {
    const auto value = [&](const char* option) { return optionValue(arguments, option); };
    const auto connect = value("--connect");
    if (!connect) return std::nullopt;

    EngineConfig config{
        .connect = *connect,
        .relayToken = value("--relay-token"),
        .relayPlain = arguments.contains("--relay-plain"),
        .net = value("--net").value_or("auto"),
        .transport = value("--transport"),
        .jitterMs =
            realOption(arguments, "--jitter-ms", jitterRangeMs.first, jitterRangeMs.second).value_or(defaultJitterMs),
        .device = value("--device"),
        .inputDevice = value("--in-device"),
        .simCard = arguments.contains("--sim-card"),
        .simVoice = realOption(arguments, "--sim-voice", 0, 1).value_or(0),
        .talkTest = arguments.contains("--talk-test"),
        .blackBoxDir = value("--bb-dir"),
        .bbSegmentMinutes = realOption(arguments, "--bb-seg-min", kShortestSegmentMinutes, kLongestSegmentMinutes),
        .logPath = value("--log"),
    };
    if (const QString token = environment.value("ZOLVANE_RELAY_TOKEN"); !config.relayToken && !token.isEmpty())
        config.relayToken = token;
    if (!config.transport) config.transport = transportSetting(defaults);
    return withAudioOptions(std::move(config), arguments);
}

EngineConfig EngineConfig::local(QStringList arguments, const UserDefaults& defaults) {
    if (!arguments.contains("--connect")) arguments = QStringList{"--connect", ""} + arguments;
    EngineConfig config = from(arguments, QProcessEnvironment::systemEnvironment(), defaults).value_or(EngineConfig());
    config.connect.clear();
    config.relayToken.reset();
    return config;
}

ZVAudioDevice EngineConfig::simulatedCard() {
    const zv_pc_cfg card;
    const auto buffer = static_cast<int>(card.sim_buf);
    ZVAudioDevice device = ZVAudioDevice::withChannels("sim-card", "Simulated card", 2, 2, card.sim_sr);
    device.transport = ZVAudioTransport::virtualDevice;
    device.bufferRange = BufferRange{buffer, buffer};
    device.bufferNow = buffer;
    return device;
}

std::optional<QString> EngineConfig::transportSetting(const UserDefaults& defaults) {
    QString stored = trimSpaces(defaults.text(transportKey).value_or("")).toLower();
    if (std::find(transportValues.begin(), transportValues.end(), stored) == transportValues.end()) return std::nullopt;
    return stored;
}

EngineConfig EngineConfig::with(const std::optional<QString>& inText, const std::optional<QString>& outText,
                                const std::optional<QString>& buf) const {
    EngineConfig config = *this;
    config.inCh = channelPair(inText).value_or(inCh);
    config.outCh = channelPair(outText).value_or(outCh);
    const auto [fewest, most] = ZVAudioChoice::engineBuffer;
    if (const auto frames = parseInt32(buf.value_or("")); frames >= fewest && frames <= most)
        config.bufferFrames = frames;
    return config;
}

EngineConfig EngineConfig::with(const ZVAudioResolved& audio) const {
    EngineConfig config = *this;
    config.device = uidOf(audio.device);
    if (audio.device) config.outCh = audio.outCh;
    // A card with nothing to record from runs on its output alone: an input channel of an earlier card would be one
    // that it lacks, and it would not start at all.
    if (audio.inputDevice()) {
        config.inCh = audio.inCh;
    } else if (audio.device) {
        config.inCh = {0, 0};
    }
    config.bufferFrames = audio.bufferFrames;
    config.inputDevice = uidOf(audio.inDevice);
    config.talkDevice = audio.talkUID;
    config.talkCh = audio.talkCh;
    return config;
}

EngineConfig EngineConfig::with(const ZVAudioResolved& audio, const QStringList& argv, std::optional<double> talkGain,
                                std::optional<double> inGain, std::optional<bool> inMonitorOn) const {
    EngineConfig config = with(audio);
    config.talkGainDB = talkGain.value_or(talkGainDB);
    config.inGainDB = inGain.value_or(inGainDB);
    if (inMonitorOn) config.inMonitorOff = !*inMonitorOn;
    return withAudioOptions(std::move(config), argv);
}

bool EngineConfig::lacksRequiredSecret() const {
    return requireSecret && !(roomSecret && roomSecret->size() == os::kKeyBytes);
}

} // namespace zv
