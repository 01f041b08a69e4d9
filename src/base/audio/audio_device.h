#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

/// How a device is attached.
enum class ZVAudioTransport { builtIn, usb, thunderbolt, firewire, pci, bluetooth, virtualDevice, aggregate, other };

[[nodiscard]] QString rawValue(ZVAudioTransport transport);
[[nodiscard]] std::optional<ZVAudioTransport> audioTransportFromRawValue(const QString& raw);

/// Buffer sizes in frames, both ends included.
struct BufferRange {
    int lowest = 0;
    int highest = 0;

    [[nodiscard]] constexpr bool contains(int frames) const { return lowest <= frames && frames <= highest; }

    bool operator==(const BufferRange&) const = default;
};

/// A snapshot of one audio device. Its `uid` alone identifies it; a name never finds a device.
struct ZVAudioDevice {
    QString uid;
    QString name;
    QStringList inputNames; ///< one for each channel; empty for an unnamed one
    QStringList outputNames;
    double sampleRate = 0; ///< 0 when unknown
    bool aggregate = false;
    std::optional<BufferRange> bufferRange;
    std::optional<QString> maker;
    ZVAudioTransport transport = ZVAudioTransport::other;
    std::uint32_t clockDomain = 0; ///< 0 when unknown
    int outLatency = 0;            ///< frames beyond the buffer
    int inLatency = 0;
    std::optional<int> bufferNow;

    /// A device whose channels have no names.
    [[nodiscard]] static ZVAudioDevice withChannels(const QString& uid, const QString& name, int inputs, int outputs,
                                                    double sampleRate, bool aggregate = false);

    [[nodiscard]] const QString& id() const { return uid; }
    [[nodiscard]] int inputs() const { return int(inputNames.size()); }
    [[nodiscard]] int outputs() const { return int(outputNames.size()); }

    bool operator==(const ZVAudioDevice&) const = default;
};

using AudioDevices = std::vector<ZVAudioDevice>;

/// What a use of a device requires of it.
enum class ZVAudioNeed { inputOutput, output, input };

[[nodiscard]] bool fits(ZVAudioNeed need, const ZVAudioDevice& device);
[[nodiscard]] AudioDevices devicesThatFit(ZVAudioNeed need, AudioDevices devices);
[[nodiscard]] std::optional<ZVAudioDevice> findDevice(const AudioDevices& devices, const std::optional<QString>& uid);

} // namespace zv
