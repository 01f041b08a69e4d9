#pragma once

#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"
#include "support/system/scoped_variable.h"

#include <optional>
#include <string>
#include <vector>

namespace zv::test {

/// A sound device without hardware.
struct NullDevice {
    enum class Kind {
        /// Outputs and inputs; what is played on output n arrives on input n one buffer later, bit for bit.
        looped,
        /// Outputs only; what is played appears on the ports "UID:monitor_AUX0" and so on.
        output,
        /// Inputs only; it captures what reaches the ports "UID:input_AUX0" and so on.
        input,
    };

    std::string uid;
    std::string name = uid;
    Kind kind = Kind::looped;
    int channels = 2;
    /// Further node properties, as in "device.bus=usb audio.rate=44100".
    std::string properties;
};

/// A PipeWire daemon that this process and its children use for as long as it lives.
/// There is no session manager, so nothing is linked unless somebody asks. Every failure throws.
class PrivatePipeWire {
public:
    explicit PrivatePipeWire(const std::vector<NullDevice>& devices = {}, int sampleRate = 48000);

    /// Both return once the daemon has done it.
    void plug(const NullDevice& device);
    void unplug(const std::string& uid);

    void setDefaultOutput(const std::string& uid);
    void setDefaultInput(const std::string& uid);

    /// A cable between two ports.
    void connect(const std::string& outputPort, const std::string& inputPort);

    /// Runs the graph at `frames` a cycle whatever a stream asks for, as a user's own settings can; 0 lets the
    /// streams choose again.
    void forceQuantum(int frames);
    /// Runs the graph at `hertz` whatever a stream asks for, likewise; 0 lets the streams choose again.
    void forceRate(int hertz);

    /// Ends the daemon as a crash would.
    void kill();
    /// Starts it again, without devices.
    void start();

private:
    void setDefault(const char* key, const std::string& uid);
    /// Runs one of PipeWire's tools to its end; when it fails, what the daemon was doing is part of the error.
    std::string mustAsk(const Command& command) const;
    [[nodiscard]] bool hasPorts(const std::string& uid) const;

    TempFolder folder_{"/tmp"};
    ScopedVariable runtimeFolder_;
    std::optional<ChildProcess> daemon_;
};

} // namespace zv::test
