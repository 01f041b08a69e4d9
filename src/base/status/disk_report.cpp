#include "base/status/disk_report.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <sys/statvfs.h>

#include <algorithm>
#include <array>

namespace zv {
namespace {

using Kind = ZVDiskWarning::Kind;
using Place = ZVDiskWarning::Place;

constexpr int kUsualSampleRate = 48000;
constexpr double kBytesPerFrame = 8; // two channels of 32-bit samples

std::int64_t atLeastZero(std::int64_t bytes) {
    return std::max<std::int64_t>(0, bytes);
}

std::optional<ZVDiskWarning> spaceWarning(const std::optional<ZVDiskSpace>& space, Place place,
                                          std::optional<int> sampleRate) {
    if (!space) return std::nullopt;
    const double seconds = space->recordSeconds(sampleRate);
    const ZVDiskLevel level = diskLevelOf(seconds);
    if (level == ZVDiskLevel::full) return ZVDiskWarning{Kind::full, place};
    if (level == ZVDiskLevel::low) return ZVDiskWarning{Kind::low, place, seconds};
    return std::nullopt;
}

ZVDiskReport homeReport(const QString& home, const ZVDiskReport::SpaceReader& read,
                        const ZVDiskReport::NameReader& name) {
    const auto space = read(home);
    return {.place = Place::system, .main = space, .volume = name(home), .system = space};
}

} // namespace

std::optional<ZVDiskSpace> ZVDiskSpace::read(const QString& path) {
    struct statvfs volume{};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0) return std::nullopt;
    return ZVDiskSpace{static_cast<std::int64_t>(volume.f_bavail * volume.f_frsize),
                       static_cast<std::int64_t>(volume.f_blocks * volume.f_frsize)};
}

QString ZVDiskSpace::volumeName(const QString& path) {
    const QStorageInfo volume(path);
    if (!volume.isValid()) return {};
    return volume.name().isEmpty() ? QFileInfo(volume.rootPath()).fileName() : volume.name();
}

std::int64_t ZVDiskSpace::used() const {
    return atLeastZero(atLeastZero(total) - atLeastZero(free));
}

double ZVDiskSpace::fraction() const {
    return total > 0 ? double(used()) / double(total) : 0;
}

double ZVDiskSpace::recordSeconds(std::optional<int> sampleRate) const {
    const int rate = sampleRate > 0 ? *sampleRate : kUsualSampleRate;
    return double(atLeastZero(free)) / (rate * kBytesPerFrame);
}

ZVDiskLevel diskLevelOf(double recordSeconds) {
    if (recordSeconds < kDiskFullSeconds) return ZVDiskLevel::full;
    return recordSeconds < kDiskLowSeconds ? ZVDiskLevel::low : ZVDiskLevel::ok;
}

ZVDiskLevel diskLevelOf(const ZVDiskSpace& space, std::optional<int> sampleRate) {
    return diskLevelOf(space.recordSeconds(sampleRate));
}

std::optional<ZVDiskWarning> ZVDiskWarning::worst(const std::vector<std::optional<ZVDiskWarning>>& warnings) {
    for (const Kind kind : {Kind::full, Kind::offline, Kind::low}) {
        for (const auto& warning : warnings) {
            if (warning && warning->kind == kind) return warning;
        }
    }
    return std::nullopt;
}

QString rawValue(Kind kind) {
    constexpr std::array names{"low", "full", "offline", "journalOff"};
    return names[static_cast<std::size_t>(kind)];
}

QString rawValue(Place place) {
    constexpr std::array names{"project", "recordings", "system"};
    return names[static_cast<std::size_t>(place)];
}

ZVDiskReport ZVDiskReport::artist(const std::optional<QString>& path, bool available, const QString& volume,
                                  const QString& home, const SpaceReader& read, const NameReader& name) {
    if (!path) return homeReport(home, read, name);
    const auto space = available ? read(*path) : std::nullopt;
    return {.place = Place::recordings,
            .main = space,
            .volume = space ? name(*path) : volume,
            .system = read(home),
            .offline = !space};
}

ZVDiskReport ZVDiskReport::studio(const std::optional<QString>& audioFiles, const QString& home,
                                  const SpaceReader& read, const NameReader& name) {
    if (!audioFiles) return homeReport(home, read, name);
    if (const auto space = read(*audioFiles)) {
        return {.place = Place::project, .main = space, .volume = name(*audioFiles), .system = read(home)};
    }
    if (const auto unplugged = externalVolumeName(*audioFiles)) {
        return {.place = Place::project, .volume = *unplugged, .system = read(home), .offline = true};
    }
    return homeReport(home, read, name);
}

std::optional<ZVDiskWarning> ZVDiskReport::warning(std::optional<int> sampleRate) const {
    return ZVDiskWarning::worst({
        offline ? ZVDiskWarning{Kind::offline, place} : spaceWarning(main, place, sampleRate),
        place == Place::system ? std::nullopt : spaceWarning(system, Place::system, sampleRate),
    });
}

std::optional<QString> externalVolumeName(const QString& path) {
    static const QRegularExpression mountPoint("^/(?:Volumes|mnt|(?:run/)?media/[^/]+)/([^/]+)");
    const auto match = mountPoint.match(path);
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

} // namespace zv
