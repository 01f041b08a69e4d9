#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zv {

/// The free and total bytes of one volume.
struct ZVDiskSpace {
    std::int64_t free = 0; ///< available to this user
    std::int64_t total = 0;

    /// Of the volume that holds a path; none when it cannot be read.
    [[nodiscard]] static std::optional<ZVDiskSpace> read(const QString& path);

    /// The label of the volume that holds a path, else the name it is mounted under; empty when it has neither.
    [[nodiscard]] static QString volumeName(const QString& path);

    [[nodiscard]] std::int64_t used() const;
    [[nodiscard]] double fraction() const;

    /// How long a take the free space holds. Without a rate, at 48 kHz.
    [[nodiscard]] double recordSeconds(std::optional<int> sampleRate) const;

    bool operator==(const ZVDiskSpace&) const = default;
};

enum class ZVDiskLevel { ok = 0, low = 1, full = 2 };

inline constexpr double kDiskLowSeconds = 3600;
inline constexpr double kDiskFullSeconds = 900;

[[nodiscard]] ZVDiskLevel diskLevelOf(double recordSeconds);
[[nodiscard]] ZVDiskLevel diskLevelOf(const ZVDiskSpace& space, std::optional<int> sampleRate);

struct ZVDiskWarning {
    enum class Kind { low, full, offline, journalOff };
    enum class Place { project, recordings, system };

    Kind kind = Kind::low;
    Place place = Place::system;
    double seconds = 0; ///< of recording left, for `low`

    /// The first that is full, else offline, else low.
    [[nodiscard]] static std::optional<ZVDiskWarning> worst(const std::vector<std::optional<ZVDiskWarning>>& warnings);

    bool operator==(const ZVDiskWarning&) const = default;
};

[[nodiscard]] QString rawValue(ZVDiskWarning::Kind kind);
[[nodiscard]] QString rawValue(ZVDiskWarning::Place place);

/// The disk situation of one side: the disk that it records to, and the one that holds the home folder.
struct ZVDiskReport {
    using SpaceReader = std::function<std::optional<ZVDiskSpace>(const QString& path)>;
    using NameReader = std::function<QString(const QString& path)>;

    ZVDiskWarning::Place place = ZVDiskWarning::Place::system;
    std::optional<ZVDiskSpace> main;
    QString volume;
    std::optional<ZVDiskSpace> system;
    bool offline = false;

    /// For the recordings folder at `path`, whose volume was last known as `volume`.
    [[nodiscard]] static ZVDiskReport artist(const std::optional<QString>& path, bool available, const QString& volume,
                                             const QString& home, const SpaceReader& read,
                                             const NameReader& name = ZVDiskSpace::volumeName);

    /// For the folder of the DAW project's audio files.
    [[nodiscard]] static ZVDiskReport studio(const std::optional<QString>& audioFiles, const QString& home,
                                             const SpaceReader& read, const NameReader& name = ZVDiskSpace::volumeName);

    [[nodiscard]] std::optional<ZVDiskWarning> warning(std::optional<int> sampleRate) const;

    bool operator==(const ZVDiskReport&) const = default;
};

/// The name of the removable volume that a path lies on, judged by the folders where desktops mount them.
[[nodiscard]] std::optional<QString> externalVolumeName(const QString& path);

} // namespace zv
