#include "session/prefs/volume_traits.h"

#include "base/status/disk_report.h"
#include "os/files.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

const QStringList kNetworkFileSystems{"nfs",        "nfs4",        "cifs",           "smb3",
                                      "smbfs",      "afs",         "ceph",           "lustre",
                                      "fuse.sshfs", "fuse.rclone", "fuse.glusterfs", "fuse.gvfsd-fuse",
                                      "davfs",      "fuse.s3fs",   "fuse.kio-fuse"};
const QStringList kEncryptingFileSystems{"ecryptfs", "fuse.gocryptfs", "fuse.encfs", "fuse.cryfs"};

/// A device and all that it is stacked on, such as a logical volume, its encrypted container and their partition.
std::vector<fs::path> deviceStack(const fs::path& device) {
    std::error_code error;
    const fs::path real = fs::canonical(device, error);
    if (error) return {};
    std::vector<fs::path> stack{real};
    for (const auto& lower : fs::directory_iterator(real / "slaves", error))
        std::ranges::copy(deviceStack(lower), std::back_inserter(stack));
    return stack;
}

bool attributeBegins(const fs::path& attribute, std::string_view prefix) {
    return os::readFile(attribute).value_or("").starts_with(prefix);
}

bool encrypts(const fs::path& device) {
    return attributeBegins(device / "dm/uuid", "CRYPT-");
}

/// A drive in a USB case seldom calls itself removable, so the bus counts too. A partition has its disk's flag.
bool isExternal(const fs::path& device) {
    const bool onUsb =
        std::ranges::any_of(device, [](const fs::path& part) { return part.native().starts_with("usb"); });
    return onUsb || attributeBegins(device / "removable", "1") ||
           attributeBegins(device.parent_path() / "removable", "1");
}

} // namespace

VolumeTraits VolumeTraits::ofMount(QString name, const QString& fileSystem, const fs::path& blockDevice) {
    VolumeTraits traits{.name = std::move(name), .isLocal = !kNetworkFileSystems.contains(fileSystem)};
    if (const auto stack = deviceStack(blockDevice); !stack.empty()) {
        traits.isInternal = std::ranges::none_of(stack, isExternal);
        traits.isEncrypted = std::ranges::any_of(stack, encrypts);
    }
    if (kEncryptingFileSystems.contains(fileSystem)) traits.isEncrypted = true;
    return traits;
}

std::optional<VolumeTraits> VolumeTraits::of(const QString& path) {
    const QStorageInfo mount(path);
    if (!mount.isValid()) return std::nullopt;

    fs::path blockDevice;
    const QString node = QFileInfo(QFile::decodeName(mount.device())).canonicalFilePath();
    if (node.startsWith("/dev/")) blockDevice = fs::path("/sys/class/block") / QFileInfo(node).fileName().toStdString();
    return ofMount(ZVDiskSpace::volumeName(path), mount.fileSystemType(), blockDevice);
}

} // namespace zv
