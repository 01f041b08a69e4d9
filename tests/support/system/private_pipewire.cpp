#include "support/system/private_pipewire.h"

#include <fstream>
#include <stdexcept>

namespace zv::test {
namespace {

constexpr const char* kConfiguration = R"(
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert  support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-rt  flags = [ ifexists nofail ] }
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-access }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
]
context.objects = [ { factory = metadata  args = { metadata.name = default } } ]
)";

/// As on real machines, a device that captures is preferred as the graph's clock.
const char* classAndPriority(NullDevice::Kind kind) {
    switch (kind) {
    case NullDevice::Kind::looped: return "media.class=Audio/Duplex priority.driver=1500";
    case NullDevice::Kind::output: return "media.class=Audio/Sink priority.driver=1000";
    case NullDevice::Kind::input: return "media.class=Audio/Source/Virtual priority.driver=2000";
    }
    return "";
}

std::string channelName(int index) {
    return "AUX" + std::to_string(index);
}

std::string nodeProperties(const NullDevice& device) {
    std::string positions;
    for (int index = 0; index < device.channels; ++index) positions += channelName(index) + " ";
    return "{ factory.name=support.null-audio-sink object.linger=true node.name=\"" + device.uid +
           "\" node.description=\"" + device.name + "\" " + classAndPriority(device.kind) + " audio.position=[ " +
           positions + "] adapter.auto-port-config={ mode=dsp monitor=true position=preserve } " + device.properties +
           " }";
}

} // namespace

PrivatePipeWire::PrivatePipeWire(const std::vector<NullDevice>& devices, int sampleRate)
    : runtimeFolder_("PIPEWIRE_RUNTIME_DIR", folder_.path()) {
    std::ofstream(folder_ / "pipewire.conf")
        << "context.properties = { core.daemon = true  core.name = pipewire-0  support.dbus = false"
        << "  default.clock.rate = " << sampleRate << " }" << kConfiguration;
    start();
    for (const NullDevice& device : devices) plug(device);
}

void PrivatePipeWire::start() {
    daemon_.emplace(Command{"pipewire", "-c", folder_ / "pipewire.conf"});
    CommandResult asked;
    const auto answers = [&] { return (asked = runCommand({"pw-link", "--input"})).status == 0; };
    if (!waitUntil([&] { return !daemon_->running() || answers(); }) || !daemon_->running()) {
        const std::string stuck = asked.stuck.empty() ? ""
                                                      : "; pw-link --input did not end: " + asked.stuck +
                                                            "; the daemon " + daemon_->whatItIsDoing();
        throw std::runtime_error("pipewire did not start: " + daemon_->errors() + stuck);
    }
}

std::string PrivatePipeWire::mustAsk(const Command& command) const {
    try {
        return mustRun(command);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(error.what()) + "; the daemon " +
                                 (daemon_ ? daemon_->whatItIsDoing() : "was not running"));
    }
}

bool PrivatePipeWire::hasPorts(const std::string& uid) const {
    return ("\n" + mustAsk({"pw-link", "--input"})).find("\n" + uid + ":") != std::string::npos;
}

void PrivatePipeWire::kill() {
    daemon_.reset();
}

void PrivatePipeWire::plug(const NullDevice& device) {
    mustAsk({"pw-cli", "create-node", "adapter", nodeProperties(device)});
    if (!waitUntil([&] { return hasPorts(device.uid); })) throw std::runtime_error(device.uid + " did not appear");
}

void PrivatePipeWire::unplug(const std::string& uid) {
    mustAsk({"pw-cli", "destroy", uid});
    if (!waitUntil([&] { return !hasPorts(uid); })) throw std::runtime_error(uid + " did not go");
}

void PrivatePipeWire::setDefaultOutput(const std::string& uid) {
    setDefault("default.audio.sink", uid);
}

void PrivatePipeWire::setDefaultInput(const std::string& uid) {
    setDefault("default.audio.source", uid);
}

void PrivatePipeWire::setDefault(const char* key, const std::string& uid) {
    mustAsk({"pw-metadata", "-n", "default", "0", key, "{ \"name\": \"" + uid + "\" }", "Spa:String:JSON"});
}

void PrivatePipeWire::forceQuantum(int frames) {
    mustAsk({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string(frames)});
}

void PrivatePipeWire::forceRate(int hertz) {
    mustAsk({"pw-metadata", "-n", "settings", "0", "clock.force-rate", std::to_string(hertz)});
}

void PrivatePipeWire::connect(const std::string& outputPort, const std::string& inputPort) {
    mustAsk({"pw-link", outputPort, inputPort});
}

} // namespace zv::test
