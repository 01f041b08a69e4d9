/// The interfaces and channels that the assistant offers, and choosing among them.

#include "session/audio/artist_setup.h"
#include "session/audio/device_rules.h"

#include <algorithm>

namespace zv {
namespace {

constexpr qsizetype kShortestInterfaceName = 3;
constexpr qsizetype kShortestPairName = 2;

QString commonStart(const QString& first, const QString& second) {
    qsizetype length = std::ranges::mismatch(first, second).in1 - first.begin();
    if (length > 0 && first[length - 1].isHighSurrogate()) --length;
    return first.left(length);
}

/// "Studio" of "Studio Speakers" and "Studio Microphone".
QString commonName(const QString& output, const QString& input) {
    QString common = commonStart(output, input);
    if (common.contains(' ') && common.size() < output.size()) common.truncate(common.lastIndexOf(' '));
    common = common.trimmed();
    return common.size() >= kShortestInterfaceName ? common : output;
}

bool isBuiltIn(const ZVAudioDevice& device) {
    return device.transport == ZVAudioTransport::builtIn;
}

/// The input half of a device that the system lists as two.
std::optional<ZVAudioDevice> partnerOf(const ZVAudioDevice& output, AudioDevices inputs) {
    std::erase_if(inputs, [](const ZVAudioDevice& each) { return each.outputs() > 0; });
    auto partner = std::ranges::find(inputs, output.name, &ZVAudioDevice::name);
    if (partner == inputs.end() && isBuiltIn(output)) partner = std::ranges::find_if(inputs, isBuiltIn);
    return partner == inputs.end() ? std::nullopt : std::optional(*partner);
}

ArtistSetup::Interface interfaceOf(const ZVAudioDevice& output, const AudioDevices& inputs) {
    ArtistSetup::Interface entry{
        .outUID = output.uid, .name = output.name, .maker = output.maker, .transport = output.transport};
    if (output.inputs() > 0) {
        entry.builtIn = isBuiltIn(output);
    } else if (const auto partner = partnerOf(output, inputs)) {
        entry.inUID = partner->uid;
        entry.builtIn = isBuiltIn(output) && isBuiltIn(*partner);
        if (entry.builtIn) entry.name = commonName(output.name, partner->name);
    }
    return entry;
}

} // namespace

QString ArtistSetup::pairName(int first, const QStringList& names) {
    const QString numbers = QString("%1–%2").arg(first).arg(first + 1);
    QString stem = commonStart(names.value(first - 1).trimmed(), names.value(first).trimmed());
    while (!stem.isEmpty() && (stem.back().isDigit() || QStringView(u" -_(").contains(stem.back()))) stem.chop(1);
    stem = stem.trimmed();
    return stem.size() >= kShortestPairName ? stem + ' ' + numbers : numbers;
}

std::vector<ArtistSetup::Interface> ArtistSetup::interfaces() const {
    std::vector<Interface> list;
    for (const ZVAudioDevice& output : audio.devices()) {
        if (output.transport != ZVAudioTransport::virtualDevice || output.uid == audio.choice->deviceUID)
            list.push_back(interfaceOf(output, audio.inputDevices()));
    }
    return list;
}

std::optional<ArtistSetup::Interface> ArtistSetup::selected() const {
    for (const Interface& each : interfaces()) {
        if (each.outUID == DeviceRules::uidOf(audio.resolved->device)) return each;
    }
    return std::nullopt;
}

bool ArtistSetup::choose(const Interface& chosen) {
    ZVAudioChoice next = audio.choice();
    if ((next.inputUID ? next.inputUID : next.deviceUID) != chosen.inUID.value_or(chosen.outUID)) {
        next.input = 1;
        next.inputStereo = false;
    }
    if (next.deviceUID != chosen.outUID) next.outputPair = 1;
    next.deviceUID = chosen.outUID;
    next.inputUID = chosen.inUID;
    return audio.set(next);
}

int ArtistSetup::inputCount() const {
    const auto device = audio.resolved->inputDevice();
    return device ? device->inputs() : 0;
}

bool ArtistSetup::setInput(int channel) {
    const bool accepted = audio.setInput(channel, inputStereo() && channel < inputCount());
    resetPeak();
    return accepted;
}

bool ArtistSetup::setStereo(bool on) {
    if (on && !canStereo()) return false;
    int first = std::max(inputChannel(), 1);
    if (on) {
        // A pair is complete and starts on an odd channel.
        first = std::min(first, inputCount() - 1);
        if (first % 2 == 0) --first;
    }
    const bool accepted = audio.setInput(first, on);
    resetPeak();
    return accepted;
}

bool ArtistSetup::setTalkSeparate(bool on) {
    if (on == talkSeparate()) return true;
    if (!on) return audio.setTalkDevice(std::nullopt);

    const AudioDevices inputs = audio.inputDevices();
    if (inputs.empty()) return false;
    const auto recordingInput = DeviceRules::uidOf(audio.resolved->inputDevice());
    const auto other =
        std::ranges::find_if(inputs, [&](const ZVAudioDevice& each) { return each.uid != recordingInput; });
    return audio.setTalkDevice(other == inputs.end() ? inputs.front().uid : other->uid);
}

} // namespace zv
