#pragma once

/// The producer's take marks: which tags of a session belong to takes that it keeps. Blackbox thread.

#include "engine/blackbox/session_table.h"
#include "engine/util/range_set.h"
#include "engine/wire/recovery_frames.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct zv_bb;

struct zv_bbmark {
    SessionKey key;
    std::uint32_t epoch = 0;
    std::uint64_t horizon = 0; ///< The marks are complete below this tag; from it on nothing is known.
    double contact = 0;        ///< Wall-clock seconds of the last marks.
    /// `passedSeconds` at `contact`, for marks of this run; 0 for those read from the file.
    double passedAtContact = 0;
    zv_rsg takes;

    /// Whether nothing is known of the session yet.
    [[nodiscard]] bool fresh() const { return takes.ranges.empty() && horizon == key.t0; }
};

namespace blackbox {

/// The marks file's name in each folder of the blackbox.
inline constexpr std::string_view kMarksFileName = "bb-marks.txt";

struct MarkStore {
    std::vector<zv_bbmark> records;
    bool byLevels = false; ///< The last producer sent take marks.
    bool dirty = false;
    bool saveFailureLogged = false;
    double lastSaveTime = 0;
    /// Folders whose marks file their disk, which hung, kept from being read. They are read, merged into the store,
    /// once it answers, and the current folder's before any save replaces them.
    std::vector<std::string> unread;

    [[nodiscard]] const zv_bbmark* find(SessionKey key) const;
};

} // namespace blackbox

void zv_bb_mark(zv_bb& box, const zv_mark_msg& message, double wallSeconds);

/// Forgets the records that nothing needs any more and writes the rest to the current folder. Returns 0 or -1.
int zv_bb_marks_save(zv_bb& box);

/// Merges the marks file of `folder` into the store. Returns how many sessions were read whole.
int zv_bb_marks_load(zv_bb& box, const std::string& folder);

/// Merges the marks files that a disk which hung kept from being read, of each folder whose disk no longer hangs.
void zv_bb_marks_read_again(zv_bb& box);

} // namespace zv
