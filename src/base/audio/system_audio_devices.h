#pragma once

#include "base/audio/audio_device_source.h"
#include "os/audio/audio_graph.h"
#include "runtime/event_loop.h"

namespace zv {

/// The machine's audio devices as PipeWire has them, under the uids by which the engine opens them.
/// Nothing is cached: each question waits for the daemon. Without a daemon there are no devices.
class ZVCoreAudioDevices final : public ZVAudioDeviceSource {
public:
    ZVCoreAudioDevices();

    [[nodiscard]] AudioDevices devices() const override;
    [[nodiscard]] std::optional<QString> defaultUID(bool input) const override;

private:
    Mailbox mainThread_;
    mutable os::AudioGraph graph_;
};

} // namespace zv
