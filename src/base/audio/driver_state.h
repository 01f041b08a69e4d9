#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zv {

/// Whether the product's virtual audio driver is installed, and whether the audio system runs the installed version.
struct ZVDriverState {
    enum class Kind { restartNeeded, working, absent, unreadable };

    /// What the installed bundle says. Both fields are absent for one that is unreadable or not ours.
    struct Disk {
        std::optional<QString> version;      ///< to show
        std::optional<QString> shortVersion; ///< to compare with the loaded one

        bool operator==(const Disk&) const = default;
    };

    Kind kind = Kind::absent;
    QString version; ///< of the installed bundle, for `restartNeeded` and `working`

    /// Asks the disk and the audio system, and waits for both.
    [[nodiscard]] static ZVDriverState current();
    [[nodiscard]] static ZVDriverState resolve(const std::optional<Disk>& disk, const std::optional<QString>& loaded,
                                               bool pending);

    /// A short English text.
    [[nodiscard]] QString plain() const;

    bool operator==(const ZVDriverState&) const = default;
};

namespace ZVDriverDisk {

inline constexpr const char* path = "/Library/Audio/Plug-Ins/HAL/ZOLVANE.driver";
inline constexpr std::array ids{"com.vantrell.zolvane.driver", "com.tarnquill.zolvane.driver"};

/// None when there is no folder at the path.
[[nodiscard]] std::optional<ZVDriverState::Disk> read(const QString& bundlePath);

} // namespace ZVDriverDisk

namespace ZVDriverDevice {

inline constexpr const char* uid = "com.vantrell.device.v1";

/// None when the driver's device is not loaded; else empty, as PipeWire's devices state no version.
[[nodiscard]] std::optional<QString> loadedVersion();

} // namespace ZVDriverDevice

/// A mark that the audio system must be restarted. It holds the boot's identifier, so a reboot makes it stale.
namespace ZVDriverPending {

[[nodiscard]] QString file();

/// Differs at every boot; empty when the kernel does not tell.
[[nodiscard]] QString bootSession();

/// Removes a stale mark.
[[nodiscard]] bool isPending(const QString& markFile, const QString& boot);
void mark(const QString& markFile, const QString& boot);
void clear(const QString& markFile);

} // namespace ZVDriverPending
} // namespace zv
