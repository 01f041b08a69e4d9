#include "session/prefs/recording_folders.h"

#include "engine/blackbox/folders.h"
#include "os/folders.h"
#include "session/model/session_model.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace {

constexpr std::string_view kSegmentPrefix = "take-";
constexpr qsizetype kBreadcrumbFolders = 2;

QStringList componentsOf(const QString& path) {
    return path.split('/', Qt::SkipEmptyParts);
}

/// Without the folders that lead to a removable volume's own.
QStringList componentsWithinVolume(const QString& path) {
    QStringList components = componentsOf(path);
    for (qsizetype count = 1; count <= components.size(); ++count) {
        if (externalVolumeName('/' + components.first(count).join('/'))) return components.mid(count);
    }
    return components;
}

bool isDropbox(const QString& component) {
    return component == "Dropbox" || component.startsWith("Dropbox ") || component.startsWith("Dropbox-");
}

/// A folder at the name that another user made, or their link there, is theirs: they could read, replace or remove
/// the takes in it, and its protection is not ours to set. A link of one's own is one's own choice, as long as the
/// folder that it leads to is one's own too.
bool isOfAnother(const QString& path) {
    struct stat name{};
    struct stat folder{};
    if (::lstat(qUtf8Printable(path), &name) != 0 || ::stat(qUtf8Printable(path), &folder) != 0) return false;
    return name.st_uid != ::geteuid() || folder.st_uid != ::geteuid();
}

bool isWritable(const QString& path) {
    return ::access(qUtf8Printable(path), W_OK) == 0;
}

void refuseNetwork(const std::optional<VolumeTraits>& volume) {
    if (volume && volume->isLocal == false) throw RecordingFolderError(RecordingFolderError::network);
}

} // namespace

std::optional<RecordingFolder> RecordingFolder::fromJson(const Json& stored) {
    const auto path = jsonText(stored, "path");
    return path ? std::optional(RecordingFolder{*path}) : std::nullopt;
}

QString RecordingFolderStatus::breadcrumbs() const {
    QStringList crumbs = componentsWithinVolume(path);
    if (crumbs.size() > kBreadcrumbFolders) crumbs = QStringList{"…"} + crumbs.last(kBreadcrumbFolders);
    if (!volume.isEmpty()) crumbs.prepend(volume);
    return crumbs.join(" › ");
}

namespace RecordingFolders {

QString defaultPath() {
    return QString::fromStdString(zv_bb_default_dirs().current);
}

Choice make(const QString& place, const TraitsReader& traits) {
    const QString chosen = QDir::cleanPath(place);
    if (chosen == QDir::cleanPath(defaultPath())) return std::nullopt;
    refuseNetwork(traits(chosen));

    const QString target = QFileInfo(chosen).fileName() == ownName ? chosen : QDir(chosen).filePath(ownName);
    ::mkdir(qUtf8Printable(target), S_IRWXU); // it may be there already; what counts is checked next
    if (!QFileInfo(target).isDir()) throw RecordingFolderError(RecordingFolderError::notWritable);
    if (isOfAnother(target)) throw RecordingFolderError(RecordingFolderError::notOwn);
    refuseNetwork(traits(target));

    zv_bb_protect(target.toStdString()); // not every file system can, and recordings may still go there
    if (!isWritable(target)) throw RecordingFolderError(RecordingFolderError::notWritable);
    return RecordingFolder{target};
}

bool inTrash(const QString& path) {
    const auto isVolumeTrash = [](const QString& name) {
        return name == ".Trash" || name == ".Trashes" || name.startsWith(".Trash-");
    };
    const QString homeTrash = QString::fromStdString(os::folder(os::Folder::data) / "Trash/");
    return path.startsWith(homeTrash) || std::ranges::any_of(componentsOf(path), isVolumeTrash);
}

bool available(const QString& path) {
    return QFileInfo(path).isDir() && !inTrash(path) && isWritable(path);
}

bool mayHoldTakes(const QString& path) {
    std::error_code error;
    std::filesystem::directory_iterator entry(path.toStdString(), error);
    for (; !error && entry != end(entry); entry.increment(error)) {
        if (entry->path().filename().native().starts_with(kSegmentPrefix)) return true;
    }
    return static_cast<bool>(error);
}

std::vector<RecordingFolder> previous(std::vector<RecordingFolder> stored, const Choice& from, const Choice& to) {
    if (from) stored.insert(stored.begin(), *from);
    std::vector<RecordingFolder> kept;
    for (const RecordingFolder& candidate : stored) {
        if (kept.size() == maxPrevious) break;
        const bool listed = std::ranges::find(kept, candidate) != kept.end();
        if (candidate != to && !listed && mayHoldTakes(candidate.path)) kept.push_back(candidate);
    }
    return kept;
}

std::optional<QString> cloudService(const QString& path, const QString& home) {
    if (std::ranges::any_of(componentsOf(path), isDropbox)) return "Dropbox";

    // The folders that the sync clients keep in the home folder, named after their service.
    static const QStringList kSyncedInHome{"Nextcloud", "ownCloud", "OneDrive", "pCloudDrive", "MEGA"};
    const QStringList inHome = path.startsWith(home + '/') ? componentsOf(path.mid(home.size())) : QStringList();
    if (!inHome.isEmpty() && kSyncedInHome.contains(inHome.first())) return inHome.first();

    // The desktop's online accounts, mounted by GVfs as "google-drive:host=…,user=…".
    constexpr std::pair<const char*, const char*> kAccountMounts[] = {{"google-drive:", "Google Drive"},
                                                                      {"onedrive:", "OneDrive"}};
    const QStringList components = componentsOf(path);
    for (qsizetype index = 0; index + 1 < components.size(); ++index) {
        if (components[index] != "gvfs") continue;
        for (const auto& [prefix, service] : kAccountMounts) {
            if (components[index + 1].startsWith(prefix)) return service;
        }
    }
    return std::nullopt;
}

RecordingFolderStatus status(const Choice& folder, const QString& home, const TraitsReader& traits) {
    const auto homeVolume = [&] { return traits(home).value_or(VolumeTraits()).name; };
    if (!folder) return {.path = defaultPath(), .available = true, .volume = homeVolume()};

    RecordingFolderStatus found{.path = folder->path,
                                .custom = true,
                                .available = available(folder->path),
                                .cloud = cloudService(folder->path, home)};
    if (const auto volume = found.available ? traits(found.path) : std::nullopt) {
        found.volume = volume->name;
        found.unencrypted = volume->isEncrypted == false && volume->isInternal != true;
    } else {
        const auto unplugged = externalVolumeName(found.path);
        found.volume = unplugged ? *unplugged : homeVolume();
    }
    return found;
}

ZVDiskReport disk(const Choice& folder, const QString& home, const ZVDiskReport::SpaceReader& read) {
    const RecordingFolderStatus found = status(folder, home);
    return ZVDiskReport::artist(found.custom ? std::optional(found.path) : std::nullopt, found.available, found.volume,
                                home, read);
}

} // namespace RecordingFolders

void watchDisk(SessionModel& model, QString home, std::function<RecordingFolders::Choice()> folder,
               ZVDiskReport::SpaceReader read) {
    model.diskProbe = [home = std::move(home), folder = std::move(folder), read = std::move(read)] {
        return std::optional(RecordingFolders::disk(folder(), home, read));
    };
}

} // namespace zv
