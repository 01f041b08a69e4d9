#include "services/update/installer/unpack.h"

#include "os/files.h"
#include "runtime/resources.h"
#include "services/update/installer/update_feed.h"

#include <QFile>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <array>
#include <sys/stat.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlockBytes = 64 * 1024;

[[noreturn]] void refuse(const QString& why) {
    throw UpdateError(UpdateError::Code::badPackage, "The update package cannot be used: " + why);
}

[[noreturn]] void failToWrite(const fs::path& path, const QString& why) {
    throw UpdateError(UpdateError::Code::disk, "Cannot write " + fromPath(path) + ": " + why);
}

[[noreturn]] void refuseAsDamaged(archive* reader) {
    const char* why = archive_error_string(reader);
    refuse(why ? fromUtf8(why) : "it is damaged");
}

bool climbs(const fs::path& path) {
    return std::find(path.begin(), path.end(), "..") != path.end();
}

/// A link may climb, but only first and no higher than its folder is deep. Climbing after a name is refused,
/// because that name may be another link.
bool linkStaysInside(const fs::path& link, const fs::path& target) {
    const fs::path parent = link.parent_path();
    auto depth = std::distance(parent.begin(), parent.end());
    auto step = target.begin();
    for (; step != target.end() && *step == ".."; ++step) --depth;
    return !target.empty() && target.is_relative() && depth >= 0 && std::find(step, target.end(), "..") == target.end();
}

/// Makes real folders all the way, so that nothing is ever written through a link.
void createFolders(fs::path folder, const fs::path& relative) {
    for (const fs::path& name : relative) {
        folder /= name;
        if (mkdir(folder.c_str(), 0755) == 0) continue;
        if (errno != EEXIST) failToWrite(folder, fromUtf8(os::errorText(errno)));
        if (!fs::is_directory(fs::symlink_status(folder))) refuse(fromPath(relative) + " is not a folder");
    }
}

/// The archive's decompressed bytes so far, against what it may hold at most. They count its names, its folders
/// and links as well as its files' data, so a flood of empty entries is bounded too.
void holdToLimit(archive* reader, std::int64_t mostBytes) {
    if (archive_filter_bytes(reader, 0) > mostBytes) refuse("it unpacks to more than the update feed declares");
}

void copyData(archive* reader, const fs::path& path, bool executable, std::int64_t mostBytes) {
    QFile file(fromPath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) failToWrite(path, file.errorString());
    std::array<char, kBlockBytes> block;
    while (const auto count = archive_read_data(reader, block.data(), block.size())) {
        if (count < 0) refuseAsDamaged(reader);
        holdToLimit(reader, mostBytes);
        if (file.write(block.data(), count) != count) failToWrite(path, file.errorString());
    }
    if (!file.flush()) failToWrite(path, file.errorString());
    if (fchmod(file.handle(), executable ? 0755 : 0644) != 0 || fsync(file.handle()) != 0) {
        failToWrite(path, fromUtf8(os::errorText(errno)));
    }
}

void unpackEntry(archive* reader, archive_entry* entry, const fs::path& folder, std::int64_t mostBytes) {
    const char* name = archive_entry_pathname(entry);
    if (!name) refuse("an entry has no name");
    if (fs::path(name).is_absolute() || climbs(name)) refuse(fromUtf8(name) + " lies outside it");
    const fs::path relative = fs::path(name).lexically_normal();

    const auto type = archive_entry_hardlink(entry) ? 0 : archive_entry_filetype(entry);
    createFolders(folder, type == AE_IFDIR ? relative : relative.parent_path());
    if (type == AE_IFREG) {
        copyData(reader, folder / relative, (archive_entry_perm(entry) & S_IXUSR) != 0, mostBytes);
    } else if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (!target || !linkStaysInside(relative, target)) refuse(fromUtf8(name) + " links outside it");
        if (symlink(target, (folder / relative).c_str()) != 0) failToWrite(relative, fromUtf8(os::errorText(errno)));
    } else if (type != AE_IFDIR) {
        refuse(fromUtf8(name) + " is not a file, a folder or a symbolic link");
    }
}

} // namespace

void unpackArchive(const fs::path& path, const fs::path& folder, std::int64_t mostBytes,
                   const std::function<void(double)>& progress) {
    const std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), kBlockBytes) != ARCHIVE_OK)
        refuseAsDamaged(reader.get());

    const auto totalBytes = static_cast<double>(fs::file_size(path));
    archive_entry* entry = nullptr;
    for (int status; (status = archive_read_next_header(reader.get(), &entry)) != ARCHIVE_EOF;) {
        if (status != ARCHIVE_OK) refuseAsDamaged(reader.get());
        holdToLimit(reader.get(), mostBytes);
        unpackEntry(reader.get(), entry, folder, mostBytes);
        progress(std::min(1.0, static_cast<double>(archive_filter_bytes(reader.get(), -1)) / totalBytes));
    }
}

} // namespace zv
