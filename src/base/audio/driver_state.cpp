#include "base/audio/driver_state.h"

#include "base/audio/bundle_info.h"
#include "os/audio/audio_graph.h"
#include "os/files.h"
#include "os/folders.h"
#include "runtime/resources.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zv {
namespace {

/// The mark holds a boot's identifier of 36 characters and a line feed; what is longer is none that was written.
constexpr std::size_t kMaxMarkBytes = 4096;

std::optional<QString> trimmed(const std::optional<std::string>& content) {
    return content ? std::optional(QString::fromStdString(*content).trimmed()) : std::nullopt;
}

} // namespace

ZVDriverState ZVDriverState::current() {
    const auto disk = ZVDriverDisk::read(ZVDriverDisk::path);
    const auto loaded = disk ? ZVDriverDevice::loadedVersion() : std::nullopt;
    return resolve(disk, loaded, ZVDriverPending::isPending(ZVDriverPending::file(), ZVDriverPending::bootSession()));
}

ZVDriverState ZVDriverState::resolve(const std::optional<Disk>& disk, const std::optional<QString>& loaded,
                                     bool pending) {
    if (!disk) return {Kind::absent};
    if (!disk->version) return {Kind::unreadable};
    const bool runsInstalled = loaded && (loaded->isEmpty() || !disk->shortVersion || loaded == disk->shortVersion);
    return {runsInstalled && !pending ? Kind::working : Kind::restartNeeded, *disk->version};
}

QString ZVDriverState::plain() const {
    switch (kind) {
    case Kind::restartNeeded: return version + " — restart needed";
    case Kind::working: return version;
    case Kind::absent: return "not installed";
    case Kind::unreadable: return "installed, unreadable";
    }
    Q_UNREACHABLE();
}

std::optional<ZVDriverState::Disk> ZVDriverDisk::read(const QString& bundlePath) {
    if (!QFileInfo(bundlePath).isDir()) return std::nullopt;
    const BundleInfo info = BundleInfo::read(bundlePath);
    const bool ours = std::ranges::any_of(ids, [&](const char* id) { return info.identifier == id; });
    return ours ? ZVDriverState::Disk{info.versionText(), info.shortVersion} : ZVDriverState::Disk{};
}

std::optional<QString> ZVDriverDevice::loadedVersion() {
    return os::AudioGraph().device(uid) ? std::optional(QString()) : std::nullopt;
}

QString ZVDriverPending::file() {
    return fromPath(os::folder(os::Folder::data) / "Vantrell/Install/restart-pending");
}

QString ZVDriverPending::bootSession() {
    return trimmed(os::readFile("/proc/sys/kernel/random/boot_id")).value_or(QString());
}

bool ZVDriverPending::isPending(const QString& markFile, const QString& boot) {
    // A pipe or a huge file in its place is no mark, and stays there, as any mark that cannot be read does.
    const auto marked = trimmed(os::readStoredFile(markFile.toStdString(), kMaxMarkBytes));
    if (!marked) return false;
    const bool current = !boot.isEmpty() && marked == boot;
    if (!current) clear(markFile);
    return current;
}

void ZVDriverPending::mark(const QString& markFile, const QString& boot) {
    std::ignore = os::writeFileAtomically(markFile.toStdString(), boot.toStdString() + '\n');
}

void ZVDriverPending::clear(const QString& markFile) {
    QFile::remove(markFile);
}

} // namespace zv
