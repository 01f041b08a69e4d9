#include "services/update/installer/installation.h"

#include "os/files.h"
#include "runtime/app_info.h"
#include "runtime/numbers.h"
#include "runtime/resources.h"
#include "services/update/installer/unpack.h"
#include "services/update/installer/update_feed.h"

#include <unistd.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersions = "versions";
constexpr const char* kCurrent = "current";
constexpr const char* kWork = "downloads";
constexpr const char* kNewestFeed = "feed-published";
/// The file holds one number of seconds, written by `noteFeed`.
constexpr std::size_t kMaxNewestFeedBytes = 64;

std::optional<std::int64_t> buildOf(const fs::path& versionFolder) {
    return parseInteger(fromPath(versionFolder.filename()));
}

void check(const std::error_code& error, const fs::path& path) {
    if (error)
        throw UpdateError(UpdateError::Code::disk, "Cannot write " + fromPath(path) + ": " + fromUtf8(error.message()));
}

void syncFolders(const fs::path& top) {
    check(os::syncFolder(top), top);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (entry.is_directory() && !entry.is_symlink()) check(os::syncFolder(entry.path()), entry.path());
    }
}

} // namespace

std::optional<Installation> Installation::of(const fs::path& program) {
    const fs::path version = program.parent_path().parent_path();
    const fs::path root = version.parent_path().parent_path();
    const auto build = buildOf(version);
    std::error_code ignored;
    if (!build || version.parent_path().filename() != kVersions || !fs::is_symlink(root / kCurrent, ignored) ||
        access(root.c_str(), W_OK) != 0) {
        return std::nullopt;
    }
    return Installation(root, program.filename(), *build);
}

std::optional<std::int64_t> Installation::currentBuild() const {
    std::error_code ignored;
    return buildOf(fs::read_symlink(root_ / kCurrent, ignored));
}

fs::path Installation::currentProgram() const {
    return root_ / kCurrent / "bin" / programName_;
}

fs::path Installation::versionFolder(std::int64_t build) const {
    return root_ / kVersions / std::to_string(build);
}

fs::path Installation::makeWorkFolder() const {
    check(os::createPrivateFolders(root_ / kWork), root_ / kWork);
    std::string pattern = root_ / kWork / "XXXXXX";
    if (!mkdtemp(pattern.data())) check(os::lastError(), root_ / kWork);
    return pattern;
}

void Installation::checkRoom(std::uint64_t bytes) const {
    const auto space = os::diskSpace(root_);
    if (space && space->freeBytes >= bytes) return;
    throw UpdateError(UpdateError::Code::disk, "There is not enough room on the disk for the update.");
}

std::int64_t Installation::newestFeed() const {
    const auto text = os::readStoredFile(root_ / kNewestFeed, kMaxNewestFeedBytes);
    return parseInteger(QString::fromStdString(text.value_or(""))).value_or(0);
}

void Installation::noteFeed(std::int64_t published) const {
    if (published <= newestFeed()) return;
    check(os::writeFileAtomically(root_ / kNewestFeed, std::to_string(published)), root_ / kNewestFeed);
}

void Installation::stage(const fs::path& package, std::int64_t build, std::int64_t unpackedLength,
                         const std::function<void(double)>& progress) const {
    const fs::path unpacked = package.parent_path() / "unpacked";
    const fs::path destination = versionFolder(build);
    if (build == runningBuild_ || build == currentBuild())
        check(std::make_error_code(std::errc::device_or_resource_busy), destination);
    try {
        fs::create_directory(unpacked);
        unpackArchive(package, unpacked, unpackedLength, progress);
        checkComplete(unpacked, build);
        syncFolders(unpacked);
        fs::remove_all(destination);
        fs::rename(unpacked, destination);
    } catch (const fs::filesystem_error& failure) {
        check(failure.code(), failure.path1());
    }
    check(os::syncFolder(destination.parent_path()), destination);
}

void Installation::checkComplete(const fs::path& folder, std::int64_t build) const {
    const fs::path program = folder / "bin" / programName_;
    std::error_code ignored;
    if (!fs::is_regular_file(program, ignored) || access(program.c_str(), X_OK) != 0 ||
        AppInfo::read(folder / "share/zolvane/info.json").build() != QString::number(build)) {
        throw UpdateError(UpdateError::Code::badPackage, "The update package does not hold the promised version.");
    }
}

void Installation::activate(std::int64_t build) const {
    checkComplete(versionFolder(build), build);
    const fs::path link = root_ / "current.new";
    std::error_code error;
    fs::remove(link, error);
    fs::create_symlink(versionFolder(build).lexically_relative(root_), link, error);
    check(error, link);
    fs::rename(link, root_ / kCurrent, error);
    check(error, link);
    static_cast<void>(os::syncFolder(root_)); // The switch is made; an unsynced folder only makes it less durable.
}

void Installation::removeLeftovers() const {
    std::error_code ignored;
    fs::remove_all(root_ / kWork, ignored);
    const auto current = currentBuild();
    if (!current) return; // without knowing which version is needed, keep them all
    for (const auto& entry : fs::directory_iterator(root_ / kVersions, ignored)) {
        const auto build = buildOf(entry.path());
        if (build && build != runningBuild_ && build != current) fs::remove_all(entry.path(), ignored);
    }
}

} // namespace zv
