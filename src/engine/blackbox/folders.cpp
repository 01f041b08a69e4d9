#include "engine/blackbox/folders.h"

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/disk_calls.h"
#include "engine/blackbox/files.h"
#include "os/folders.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zv {

using namespace blackbox;

namespace {

constexpr std::size_t kMaxOldFolders = 6;
constexpr std::size_t kMaxPreviousFolders = 3;

/// The freedesktop.org way to ask backup tools to skip a folder.
int excludeFromBackups(int folder) {
    constexpr std::string_view kValue = "false";
    return ::fsetxattr(folder, "user.xdg.robots.backup", kValue.data(), kValue.size(), 0);
}

bool isListed(const std::vector<std::string>& folders, const std::string& folder) {
    return std::ranges::find(folders, folder) != folders.end();
}

/// A folder that another user made at the chosen name, as one may in a folder that others can write, is theirs to
/// read, replace and remove the takes in, whatever its rights say.
bool isOfAnother(const std::string& folder) {
    const os::FileDescriptor opened = openFolder(folder);
    struct stat status{};
    return opened && ::fstat(opened.get(), &status) == 0 && !isOwnFile(status);
}

enum class ChosenFolder { usable, ofAnother, unavailable };

/// What stands at the chosen folder's name, looked at within the patience of the blackbox's calls: a disk that hangs
/// at the folder's first opening, whose disk is not known before it, holds up no start. Its folder counts as away,
/// and is read once its disk answers.
ChosenFolder lookAtChosenFolder(const std::string& chosen) {
    DiskCalls calls;
    return onDiskOf(calls, chosen,
                    [chosen] {
                        if (!isFolderThere(chosen)) return ChosenFolder::unavailable;
                        if (isOfAnother(chosen)) return ChosenFolder::ofAnother;
                        return ::access(chosen.c_str(), W_OK) == 0 ? ChosenFolder::usable : ChosenFolder::unavailable;
                    })
        .value_or(ChosenFolder::unavailable);
}

} // namespace

DefaultFolders zv_bb_default_dirs() {
    return {.current = os::folder(os::Folder::data) / "Vantrell Doveda/blackbox",
            .older = os::folder(os::Folder::home) / "Documents/ZOLVANE/blackbox"};
}

FolderChoice zv_bb_pick_dirs(const char* chosen) {
    const DefaultFolders defaults = zv_bb_default_dirs();
    FolderChoice choice{.folder = defaults.current};
    const ChosenFolder found = chosen != nullptr ? lookAtChosenFolder(chosen) : ChosenFolder::unavailable;
    // Another user's link at the chosen name is no folder of ours, as in every later use of it.
    if (found == ChosenFolder::ofAnother) {
        choice.chosenOfAnother = true; // no disk to wait for: the name is taken
    } else if (found == ChosenFolder::usable) {
        choice.folder = chosen;
        choice.old.push_back(defaults.current);
    } else if (chosen != nullptr) {
        choice.chosenUnavailable = true;
        choice.away = chosen;
        if (!choice.away.empty()) choice.old.push_back(choice.away);
    }
    choice.old.push_back(defaults.older);
    return choice;
}

int zv_bb_protect(const std::string& folder) {
    // Through the folder's own descriptor: another user's link at the name would lead both to a folder of theirs.
    const os::FileDescriptor opened = openFolderFollowingOwnLinks(folder);
    if (!opened) return -1;
    int error = ::fchmod(opened.get(), S_IRWXU) == 0 ? 0 : errno;
    if (excludeFromBackups(opened.get()) != 0) error = errno;
    errno = error;
    return error == 0 ? 0 : -1;
}

int zv_bb_space_check(const std::string& folder, std::int64_t neededBytes, std::int64_t& freeBytes, int& error) {
    error = 0;
    freeBytes = blackbox::freeBytes(folder.c_str(), &error);
    if (freeBytes < 0) return -1;
    return freeBytes < neededBytes ? 1 : 0;
}

void zv_bb_add_old_dir(zv_bb& box, const std::string& folder) {
    Folders& folders = box.folders;
    if (folder.empty() || folder == folders.current || isListed(folders.old, folder)) return;
    if (folders.old.size() < kMaxOldFolders) folders.old.push_back(folder);
}

void zv_bb_add_prev_dir(zv_bb& box, const std::string& folder) {
    Folders& folders = box.folders;
    if (folder.empty() || folder == folders.current || folder == folders.away) return;
    zv_bb_add_old_dir(box, folder);
    // A folder whose disk hangs at its first opening is not there yet: it is read once that disk answers.
    if (folders.previous.size() == kMaxPreviousFolders || isFolderThereInTime(box.calls, folder) ||
        isListed(folders.previous, folder))
        return;
    folders.previous.push_back(folder);
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: прежней папки записей %s сейчас нет — её кадры «ждите», не «нет»; вернётся — прочитаю",
            folder.c_str());
}

void zv_bb_set_away(zv_bb& box, const std::string& folder) {
    box.folders.away = folder;
    box.folders.awayFlag = !folder.empty();
}

void zv_bb_set_fallback(zv_bb& box, const std::string& folder) {
    box.folders.fallback = folder == box.folders.current ? std::string() : folder;
}

} // namespace zv
