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

/// What an archive may unpack to at most, in bytes. Counted twice: the decompressed stream, which holds its names,
/// folders and links as well as its files' data, so that a flood of empty entries is bounded; and what is written,
/// since a sparse entry writes the zeros of holes that the stream only names.
class Allowance {
public:
    explicit Allowance(std::int64_t mostBytes) : mostBytes_(mostBytes) {}

    void checkRead(archive* reader) const {
        if (archive_filter_bytes(reader, 0) > mostBytes_) overrun();
    }
    void spend(std::int64_t bytes) {
        written_ += bytes;
        if (written_ > mostBytes_) overrun();
    }

private:
    [[noreturn]] static void overrun() { refuse("it unpacks to more than the update feed declares"); }

    std::int64_t mostBytes_;
    std::int64_t written_ = 0;
};

void copyData(archive* reader, const fs::path& path, bool executable, Allowance& allowance) {
    QFile file(fromPath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) failToWrite(path, file.errorString());
    std::array<char, kBlockBytes> block;
    while (const auto count = archive_read_data(reader, block.data(), block.size())) {
        if (count < 0) refuseAsDamaged(reader);
        allowance.checkRead(reader);
        allowance.spend(count);
        if (file.write(block.data(), count) != count) failToWrite(path, file.errorString());
    }
    if (!file.flush()) failToWrite(path, file.errorString());
    if (fchmod(file.handle(), executable ? 0755 : 0644) != 0 || fsync(file.handle()) != 0) {
        failToWrite(path, fromUtf8(os::errorText(errno)));
    }
}

void unpackEntry(archive* reader, archive_entry* entry, const fs::path& folder, Allowance& allowance) {
    const char* name = archive_entry_pathname(entry);
    if (!name) refuse("an entry has no name");
    if (fs::path(name).is_absolute() || climbs(name)) refuse(fromUtf8(name) + " lies outside it");
    const fs::path relative = fs::path(name).lexically_normal();

    const auto type = archive_entry_hardlink(entry) ? 0 : archive_entry_filetype(entry);
    createFolders(folder, type == AE_IFDIR ? relative : relative.parent_path());
    if (type == AE_IFREG) {
        copyData(reader, folder / relative, (archive_entry_perm(entry) & S_IXUSR) != 0, allowance);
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
    Allowance allowance(mostBytes);
    archive_entry* entry = nullptr;
    for (int status; (status = archive_read_next_header(reader.get(), &entry)) != ARCHIVE_EOF;) {
        if (status != ARCHIVE_OK) refuseAsDamaged(reader.get());
        allowance.checkRead(reader.get());
        unpackEntry(reader.get(), entry, folder, allowance);
        progress(std::min(1.0, static_cast<double>(archive_filter_bytes(reader.get(), -1)) / totalBytes));
    }
}

} // namespace zv
