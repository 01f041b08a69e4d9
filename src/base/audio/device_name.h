#pragma once

#include "base/audio/audio_device.h"

#include <QString>

#include <optional>

/// Names of devices that are fit to show a person.
namespace zv::ZVDeviceName {

inline constexpr const char* unknown = "audio device";

/// True for identifiers, paths and hardware addresses.
[[nodiscard]] bool looksTechnical(const QString& text);

/// The name trimmed; none when that is empty or technical.
[[nodiscard]] std::optional<QString> usable(const std::optional<QString>& name);

/// The present device's name, else the saved one, else `unknown`.
[[nodiscard]] QString human(const std::optional<QString>& uid, const AudioDevices& devices,
                            const std::optional<QString>& saved);

} // namespace zv::ZVDeviceName
