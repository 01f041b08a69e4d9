/// Reading folders into the inventory: at start, and when a missing folder comes back.

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/copies.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/open_segment.h"
#include "engine/blackbox/sidecar.h"
#include "engine/blackbox/take_marks.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"
#include "os/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zv {

using namespace blackbox;

namespace {

constexpr double kFolderCheckSeconds = 5;

struct Found {
    int segments = 0;
    int bad = 0;
    std::uint64_t bytes = 0;

    /// Less what another segment holds already, from the inventory's `first` record on.
    void dropCopies(zv_bb& box, std::size_t first) {
        const DroppedCopies dropped = blackbox::dropCopies(box, first);
        segments -= dropped.segments;
        bytes -= std::min(bytes, dropped.bytes);
    }
};

bool contains(std::string_view name, std::string_view part) {
    return name.find(part) != std::string_view::npos;
}

bool isUnfinishedRemnant(std::string_view name) {
    name = withoutRandomPart(name);
    return name.size() > 13 && contains(name, "-seg") && contains(name, "-r") &&
           (name.ends_with(".caf.tmp") || name.ends_with(".json.tmp"));
}

/// The temporary file of a save of the take marks that never came into place: the run that made it ended while the
/// save hung, or its removal failed. What it would have said is lost as any marks not saved are, so that nothing that
/// they would let go goes. Only a name that the blackbox makes counts, with its random part whole.
bool isUnfinishedMarks(std::string_view name) {
    const std::string_view stem = withoutRandomPart(name);
    return stem.size() == kMarksFileName.size() + kTemporarySuffix.size() && stem.starts_with(kMarksFileName) &&
           stem.ends_with(kTemporarySuffix);
}

/// A file that a save or a trim left unfinished, as nothing but the blackbox names it. A plain segment's sidecar left
/// so is none: it may be the only one that says what the segment's frames are.
bool isLeftover(std::string_view name) {
    return isUnfinishedRemnant(name) || isUnfinishedMarks(name);
}

bool isSegment(std::string_view name) {
    return name.size() > 8 && name.ends_with(kAudioSuffix) && contains(name, "-seg") && !name.starts_with('.');
}

enum class Entry { ownFile, anotherUsersFile, other };

/// A link, anything else than a file, or another user's file at one of our names is none of ours: another user may
/// have put it there.
Entry entryAt(int folder, const char* name) {
    struct stat status{};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return Entry::other;
    return isOwnFile(status) ? Entry::ownFile : Entry::anotherUsersFile;
}

/// What a scan takes from a folder: the names of the user's own segments and of files that a save or a trim left
/// unfinished.
struct Listing {
    std::vector<std::string> names;
    int anotherUsers = 0; ///< Segments of another user's, among what was read.
    bool full = false;    ///< Reading stopped at the most names that a listing keeps.
};

/// What a folder holds of ours, or nothing with errno set. Another member of a shared folder may fill it with any
/// number of entries: only a file of the user's own under a name of our form is kept, and at most `most` of them.
std::optional<Listing> listOurs(int folder, std::size_t most) {
    // Listing needs a descriptor of its own, which the directory stream closes.
    os::FileDescriptor listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(listed ? ::fdopendir(listed.get()) : nullptr, ::closedir);
    if (!entries) return std::nullopt;
    static_cast<void>(listed.release());
    Listing listing;
    for (errno = 0; const dirent* entry = ::readdir(entries.get()); errno = 0) {
        const std::string_view name = entry->d_name;
        if (!isLeftover(name) && !isSegment(name)) continue;
        const Entry kind = entryAt(folder, entry->d_name);
        if (kind == Entry::anotherUsersFile && isSegment(name)) ++listing.anotherUsers;
        if (kind != Entry::ownFile) continue;
        if (listing.names.size() == most) {
            listing.full = true;
            return listing;
        }
        listing.names.emplace_back(name);
    }
    if (errno != 0) return std::nullopt;
    return listing;
}

/// Lists a segment of the user's own that no record holds yet, read on its disk's thread. False, with nothing listed,
/// where that disk did not answer in time.
bool addSegment(zv_bb& box, const std::string& folder, const std::string& path, Found& found) {
    struct Loaded {
        zv_bbseg segment;
        int result = 0;
        int error = 0;
    };
    auto loaded = onDiskOf(box.calls, folder, [path, leftOpen = folder == box.folders.current] {
        if (leftOpen) finishIfLeftOpen(path);
        Loaded loaded;
        loaded.result = zv_bbseg_load(loaded.segment, path);
        loaded.error = errno;
        return loaded;
    });
    if (!loaded) return false;
    zv_bbseg& segment = box.inventory.emplace_back(std::move(loaded->segment));
    if (loaded->result != 0) {
        ++found.bad;
        if (loaded->error == EFBIG) {
            zv_logf(box.log,
                    "!!! ЧЁРНЫЙ ЯЩИК: %s больше %zu байт — такого ящик не пишет, не читаю: сегмент — без понятного "
                    ".json (не удаляю)",
                    sidecarPathOf(path).c_str(), kMaxSidecarBytes);
        }
    }
    ++found.segments;
    found.bytes += segment.bytesOnDisk;
    return true;
}

/// What `listOurs` finds in the folder, read on its disk's thread: none, with errno ETIMEDOUT, where that disk did not
/// answer in time or hangs still.
std::optional<Listing> listOursInTime(zv_bb& box, const std::string& folder) {
    if (folderHangs(box.calls, folder)) {
        errno = ETIMEDOUT;
        return std::nullopt;
    }
    auto listed = onDiskOf(box.calls, folder, [folder, most = box.settings.maxListedFiles] {
        const os::FileDescriptor descriptor = openFolder(folder);
        std::optional<Listing> listing = descriptor ? listOurs(descriptor.get(), most) : std::optional<Listing>();
        return std::pair(std::move(listing), errno);
    });
    if (!listed) return std::nullopt;
    errno = listed->second;
    return std::move(listed->first);
}

/// What a scan of one folder came to.
struct Scanned {
    int added = 0;     ///< Segments new to the inventory.
    bool whole = true; ///< False where its disk did not answer in time: the rest is read once it answers.
};

/// Adds to `found` what the folder holds that the inventory does not yet.
Scanned scan_dir(zv_bb& box, const std::string& folder, Found& found) {
    const std::optional<Listing> listing = listOursInTime(box, folder);
    const int error = errno;
    if (!listing && error == ETIMEDOUT) {
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: диск папки %s не ответил вовремя — её сегменты прочитаю, когда ответит",
                folder.c_str());
        return {.whole = false};
    }
    if (!listing && error != ENOENT) {
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: папку %s не прочитать: %s — её сегменты не досылаются и не убираются",
                folder.c_str(), errnoText(error).c_str());
    }
    if (listing && listing->full) {
        zv_logf(box.log,
                "!!! ЧЁРНЫЙ ЯЩИК: в папке %s моих файлов больше %zu — столько ящик не пишет; дальше не читаю: "
                "непрочитанные не досылаются и не убираются (не удаляю)",
                folder.c_str(), box.settings.maxListedFiles);
    }

    std::unordered_set<std::string> known{box.writer.path};
    for (const zv_bbseg& segment : box.inventory) known.insert(segment.path);

    const int before = found.segments;
    Scanned scanned;
    const std::vector<std::string> none;
    for (const std::string& name : listing ? listing->names : none) {
        const std::string path = std::string(folder).append("/").append(name);
        if (isLeftover(name)) {
            if (inTime(box.calls, folder, [path] { return removeFile(path); }) != 0) continue;
            if (isUnfinishedRemnant(name))
                zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: убрал недописанную копию остатка %s (исходный сегмент цел)",
                        path.c_str());
            else
                zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: убрал недописанные метки дублей %s (сохранённые целы)", path.c_str());
        } else if (!known.contains(path) && !addSegment(box, folder, path, found)) {
            zv_logf(box.log,
                    "!!! ЧЁРНЫЙ ЯЩИК: диск папки %s не ответил вовремя — остальные её сегменты прочитаю, "
                    "когда ответит",
                    folder.c_str());
            scanned.whole = false;
            break;
        }
    }
    // Recordings that a disk brought from a computer where the user had another number are such files too.
    if (listing && listing->anotherUsers > 0) {
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: в папке %s сегментов другого пользователя — %d: не мои, не читаю, не досылаю и не "
                "удаляю",
                folder.c_str(), listing->anotherUsers);
    }
    scanned.added = found.segments - before;
    return scanned;
}

void scanOldFolder(zv_bb& box, const std::string& folder, Found& found) {
    // A disk that hangs counts as one whose status fails: its scan gives up in time.
    const auto exists = onDiskOf(box.calls, folder, [folder] {
        std::error_code error;
        return std::filesystem::exists(folder, error) || error;
    });
    if (exists.value_or(true)) {
        const Scanned scanned = scan_dir(box, folder, found);
        if (scanned.added > 0)
            zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: из них %d — в папке %s (не переношу, новое туда не пишу)", scanned.added,
                    folder.c_str());
        if (!scanned.whole) readAgainOnceItAnswers(box, folder);
    } else if (folder == box.folders.away) {
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: выбранной папки %s нет (диск отключён?) — её сегменты прочитаю, когда вернётся; "
                "пока «ждите», не «нет»",
                folder.c_str());
    }
}

/// Names begin with the time of their run, so this is the order of recording across folders.
bool cmp_seg(const zv_bbseg& left, const zv_bbseg& right) {
    return std::pair(fileNameOf(left.path), left.path) < std::pair(fileNameOf(right.path), right.path);
}

void loadMarks(zv_bb& box) {
    zv_bb_marks_load(box, box.folders.current);
    for (const std::string& folder : box.folders.old) zv_bb_marks_load(box, folder);
    zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: метки дублей — %zu сессий; уборка %s", box.marks.records.size(),
            box.marks.byLevels ? "по уровням (последний producer слал метки): подтверждённый дубль — сразу, "
                                 "неподтверждённый — никогда, вне дублей — кольцо, сироты — 30 сут"
                               : "как прежде (R173/R762) до первого producer с метками; сегменты сессий с метками — "
                                 "по уровням");
}

bool readPreviousFolderIfBack(zv_bb& box, const std::string& folder) {
    if (!isFolderThereInTime(box.calls, folder)) return false;
    Found found;
    const std::size_t first = box.inventory.size();
    const Scanned scanned = scan_dir(box, folder, found);
    queueCopies(box, first);
    zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: прежняя папка %s снова доступна — прочитал, новых в описи %d", folder.c_str(),
            found.segments);
    box.retention.askForPass();
    return scanned.whole;
}

void readAwayFolderIfBack(zv_bb& box) {
    // A disk that hangs still shows its folders, and is no disk come back.
    if (!isFolderThereInTime(box.calls, box.folders.away)) return;
    Found found;
    const std::size_t first = box.inventory.size();
    const Scanned scanned = scan_dir(box, box.folders.away, found);
    queueCopies(box, first);
    if (!scanned.whole) return;
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: выбранная папка %s снова доступна — прочитал, новых в описи %d (%.2f ГБ%s); досылка из неё "
            "идёт; писать туда — со следующего запуска звука",
            box.folders.away.c_str(), found.segments, gigabytes(found.bytes),
            found.bad > 0 ? ", есть непонятые .json" : "");
    zv_bb_set_away(box, {});
    box.retention.askForPass();
}

/// The current folder, which could not be made at start or at the fall over to it, as the engine start makes it.
void makeCurrentFolderOnceItCan(zv_bb& box) {
    Folders& folders = box.folders;
    if (!folders.unmade) return;
    // A disk that hangs leaves the folder unmade: the next look tries again once it answers.
    const int error = makePrivateFolderInTime(box.calls, folders.current);
    if (error != 0 && error != EEXIST) return;
    folders.unmade = false;
    // What stands there now is for the segment's opening to take or refuse, as any folder at the name.
    if (error == EEXIST) return;
    zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: папка %s создана — сегменты пишутся туда", folders.current.c_str());
    // The rights and the backups of a folder that the user picked are the user's business.
    if (folders.current != zv_bb_default_dirs().current) return;
    if (const int protectError = protectInTime(box.calls, folders.current)) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: папка %s: права или запрет бэкапа не поставлены: %s", folders.current.c_str(),
                errnoText(protectError).c_str());
    }
}

} // namespace

void blackbox::readAgainOnceItAnswers(zv_bb& box, const std::string& folder) {
    std::vector<std::string>& previous = box.folders.previous;
    if (std::ranges::find(previous, folder) == previous.end()) previous.push_back(folder);
}

int zv_bb_scan(zv_bb& box) {
    Found found;
    if (!scan_dir(box, box.folders.current, found).whole) readAgainOnceItAnswers(box, box.folders.current);
    for (const std::string& folder : box.folders.old) scanOldFolder(box, folder, found);
    std::ranges::sort(box.inventory, cmp_seg);
    found.dropCopies(box, 0);
    loadMarks(box);
    if (found.segments > 0) {
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: в папке %d сегментов прошлых запусков, %.2f ГБ%s — удаляются только по подтверждению "
                "producer",
                found.segments, gigabytes(found.bytes),
                found.bad > 0 ? " (часть без понятного .json — не ужимаются; удаляются только выше предела, старше "
                                "7 суток)"
                              : "");
    }
    box.retention.askForPass();
    return found.segments;
}

ZV_TURN_CODE void zv_bb_away_tick(zv_bb& box, double now) {
    // A disk come back may have brought copies of what writing holds elsewhere: each turn compares a few megabytes
    // of them, as much as a move copies.
    constexpr std::uint64_t kCopyStepFrames = std::uint64_t{1} << 19;
    if (box.copies.isDue()) static_cast<void>(stepCopies(box, kCopyStepFrames));

    Folders& folders = box.folders;
    if ((!folders.anyMissing() && box.sidecars.postponed.empty() && !folders.unmade && box.marks.unread.empty()) ||
        now < folders.nextCheckTime)
        return;
    folders.nextCheckTime = now + kFolderCheckSeconds;

    makeCurrentFolderOnceItCan(box);
    zv_bb_marks_read_again(box);

    std::erase_if(folders.previous, [&](const std::string& folder) { return readPreviousFolderIfBack(box, folder); });
    readAwayFolderIfBack(box);
    storePostponedSidecars(box);
}

} // namespace zv
