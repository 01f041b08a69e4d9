#pragma once

/// Where the blackbox lives. The engine start chooses, sets and scans the folders; afterwards only the blackbox
/// thread touches them.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

struct zv_bb;

namespace blackbox {

struct DefaultFolders {
    std::string current;
    std::string older; ///< Where earlier versions recorded.
};

struct FolderChoice {
    std::string folder;
    std::vector<std::string> old;
    std::string away;
    bool chosenUnavailable = false;
    bool chosenOfAnother = false; ///< The chosen folder is there, but another user's: its takes would be theirs.
};

struct Folders {
    std::string current;
    std::string fallback;              ///< Where writing moves when `current` fails; used once.
    std::string away;                  ///< The chosen folder, while it is unavailable.
    std::vector<std::string> old;      ///< Read, served and cleaned, but never written.
    std::vector<std::string> previous; ///< Chosen in earlier runs and missing now.
    std::atomic<bool> awayFlag{false}; ///< For the snapshot; any thread.
    /// `current` could not be made, as under a home that is read-only: it is made at the next look that it can be.
    /// A folder that was there and went with its disk is never made anew: its name would lead into what it was
    /// mounted on.
    bool unmade = false;
    double nextCheckTime = 0;

    /// Whether frames that no known segment holds may yet come back with a disk.
    [[nodiscard]] bool anyMissing() const { return !away.empty() || !previous.empty(); }
};

} // namespace blackbox

[[nodiscard]] blackbox::DefaultFolders zv_bb_default_dirs();

/// Records in `chosen` when it is a writable folder of the user's own, else in the default folder. Null means that
/// none was chosen.
[[nodiscard]] blackbox::FolderChoice zv_bb_pick_dirs(const char* chosen);

/// Makes a folder private and asks backup tools to leave it out. Returns 0, or -1 with errno set.
int zv_bb_protect(const std::string& folder);

/// Returns 1 when the volume has less than `neededBytes` free, 0 when it has enough, -1 when that cannot be known.
int zv_bb_space_check(const std::string& folder, std::int64_t neededBytes, std::int64_t& freeBytes, int& error);

void zv_bb_add_old_dir(zv_bb& box, const std::string& folder);
void zv_bb_add_prev_dir(zv_bb& box, const std::string& folder);
void zv_bb_set_away(zv_bb& box, const std::string& folder);
void zv_bb_set_fallback(zv_bb& box, const std::string& folder);

/// Reads the segments and take marks of earlier runs. Returns how many segments it found.
int zv_bb_scan(zv_bb& box);

namespace blackbox {

/// Has the folder read again, as one that has come back, once its disk answers: at the next look every 5 s that finds
/// it there. So is a folder that a scan could not read whole, or one where a call given up may yet leave files that
/// nothing lists. Until then, frames that no known segment holds may yet be there.
void readAgainOnceItAnswers(zv_bb& box, const std::string& folder);

} // namespace blackbox

/// Every 5 s: makes the current folder when it could not be made before, reads missing folders that have come back
/// and retries postponed sidecars.
void zv_bb_away_tick(zv_bb& box, double now);

} // namespace zv
