/// Trimming frees most of a partly confirmed segment: it writes and verifies the remnants, then deletes the segment.

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/remnant.h"
#include "engine/util/format.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

namespace zv {

using namespace blackbox;

namespace {

constexpr int kRetryMinutes = 10;
constexpr std::uint64_t kBytesPerRemnant = 8192;

/// Trimming must not fill the disk that it is meant to relieve.
constexpr std::uint64_t kReserveBytes = std::uint64_t{64} << 20;

/// The remnants to write; none when trimming is not due or would not pay.
std::vector<zv_range> planTrim(const zv_bb& box, const zv_bbseg& segment, double now) {
    const zv_rs& mayGo = segment.byLevels ? segment.levels : segment.confirmed;
    if (box.settings.trimOff || segment.gone || segment.bad || mayGo.count == 0 || zv_bbseg_done(segment)) return {};
    const bool settled = now - segment.confirmedChangeTime >= box.settings.trimSettleSeconds;
    if (now < segment.nextTrimTime || !(settled || segment.notLive || box.retention.pressure)) return {};

    std::vector<zv_range> pieces = rest_in(segment.extent(), mayGo, box.settings);
    const std::uint64_t freedFrames = segment.frames - totalLength(pieces);
    const std::uint64_t smallestShareToFree = segment.byLevels ? 8 : 2; // an eighth, or a half
    if (freedFrames * smallestShareToFree < segment.frames) return {};
    return pieces;
}

/// While its last sidecar is postponed, the one on disk lacks the newest gaps.
bool hasFinalSidecar(const zv_bb& box, const zv_bbseg& segment) {
    const auto& postponed = box.sidecars.postponed;
    return std::ranges::find(postponed, sidecarPathOf(segment.path), &Sidecars::Postponed::path) == postponed.end();
}

bool hasRoomFor(const zv_bb& box, const zv_bbseg& segment, std::span<const zv_range> pieces) {
    const std::uint64_t needed = totalLength(pieces) * kFrameBytes + pieces.size() * kBytesPerRemnant + kReserveBytes;
    const std::int64_t free = freeBytesInTime(box.calls, folderOf(segment.path));
    if (std::cmp_greater_equal(free, needed)) return true;
    if (!segment.trimFailed) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: %s не ужимаю — мало места (%.1f МБ свободно, нужно %.1f МБ) — оставляю как есть",
                segment.path.c_str(), free < 0 ? -1.0 : megabytes(free), megabytes(needed));
    }
    return false;
}

/// One attempt at a trim, and whether a call of it on the disk was given up: such a call runs on by itself, and may
/// yet leave what nobody lists, as a remnant put in place at last beside the segment that holds its frames, or a
/// temporary file.
struct Attempt {
    zv_bb& box;
    zv_bbseg& segment;
    bool givenUp = false;

    /// `error`, noted.
    int noted(int error) {
        givenUp |= error == ETIMEDOUT;
        return error;
    }
};

/// All of them or none.
bool writeRemnants(Attempt& attempt, const Sidecar& sidecar, std::span<const zv_range> pieces) {
    const zv_bb& box = attempt.box;
    const zv_bbseg& segment = attempt.segment;
    for (std::size_t done = 0; done < pieces.size(); ++done) {
        bool removalGivenUp = false;
        const int error = attempt.noted(write_rest(box.calls, segment, sidecar, pieces[done],
                                                   rest_name(segment.path, pieces[done]), removalGivenUp));
        attempt.givenUp |= removalGivenUp;
        if (error == 0) continue;
        for (const zv_range& piece : pieces.first(done))
            attempt.noted(deleteSegmentFilesInTime(box.calls, rest_name(segment.path, piece)));
        zv_logf(
            box.log,
            "ЧЁРНЫЙ ЯЩИК: %s не ужат — остаток не записан: errno %d (%s); исходный сегмент цел, повтор через %d мин",
            segment.path.c_str(), error, errnoText(error).c_str(), kRetryMinutes);
        return false;
    }
    return true;
}

/// A remnant's record as its disk gives it, read on that disk's thread.
struct LoadedRemnant {
    zv_bbseg record;
    bool sound = false;
};

/// Returns the remnant's bytes on disk, or those that it was written with where its disk did not answer in time: it is
/// then listed once its folder is read again.
std::uint64_t listRemnant(Attempt& attempt, zv_range piece, double now) {
    zv_bb& box = attempt.box;
    const zv_bbseg& segment = attempt.segment;
    const std::string path = rest_name(segment.path, piece);
    std::optional<LoadedRemnant> loaded = onDiskOf(box.calls, folderOf(path), [path] {
        LoadedRemnant remnant;
        remnant.sound = zv_bbseg_load(remnant.record, path) == 0;
        return remnant;
    });
    if (!loaded) {
        attempt.givenUp = true;
        zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: диск не ответил вовремя — остаток %s внесу в опись, когда ответит",
                path.c_str());
        return static_cast<std::uint64_t>(offsetOfFrame(piece.length()));
    }

    const auto known =
        std::ranges::find_if(box.inventory, [&](const zv_bbseg& other) { return !other.gone && other.path == path; });
    zv_bbseg& remnant = known != box.inventory.end() ? *known : box.inventory.emplace_back();
    remnant = std::move(loaded->record);
    if (loaded->sound) {
        // A remnant ages with the segment that it came from.
        remnant.modified = segment.modified;
        remnant.passedAtModified = segment.passedAtModified;
        remnant.confirmed = segment.confirmed;
        zv_rs_keep(remnant.confirmed, piece.from, piece.to);
        remnant.confirmedTotal = zv_rs_total(remnant.confirmed);
        remnant.confirmedChangeTime = now;
        remnant.byLevels = segment.byLevels;
        remnant.levels = remnant.confirmed;
    }
    return remnant.bytesOnDisk;
}

void recordTrim(zv_bb& box, zv_bbseg& segment, std::span<const zv_range> pieces, std::uint64_t remnantBytes) {
    const std::uint64_t freed = segment.bytesOnDisk - std::min(segment.bytesOnDisk, remnantBytes);
    segment.gone = segment.trimmed = true;
    box.totals.trimmed.count(freed);
    box.totals.remnants += pieces.size();
    box.totals.freedBytes += freed;
    zv_logf(
        box.log,
        "ЧЁРНЫЙ ЯЩИК: ужат %s — подтверждено %.1f с из %.1f с; неподтверждённое (%zu отрезков, с запасом ±%.2f с) — "
        "в остатках %.1f с, %.1f МБ; освобождено %.1f МБ (ужатий за запуск %" PRIu64 ", всего освобождено %.2f ГБ)",
        segment.path.c_str(), box.seconds(segment.confirmedFrames()), box.seconds(segment.frames), pieces.size(),
        box.seconds(box.settings.trimMarginFrames), box.seconds(totalLength(pieces)), megabytes(remnantBytes),
        megabytes(freed), box.totals.trimmed.segments, gigabytes(box.totals.freedBytes));
    if (!segment.byLevels) return;
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: ужатие %s по уровням: сирот %.1f с, вне дублей в сегменте %.1f с (за кольцом — стёрто), "
            "дублей неподтверждённых %.1f с — в остатках",
            segment.path.c_str(), box.seconds(segment.orphanFrames), box.seconds(segment.outsideFrames),
            box.seconds(segment.takeFrames - segment.orphanFrames));
}

bool replaceByRemnants(Attempt& attempt, std::span<const zv_range> pieces, double now) {
    zv_bb& box = attempt.box;
    zv_bbseg& segment = attempt.segment;
    const std::string path = segment.path;
    const std::optional<std::optional<Sidecar>> sidecar =
        onDiskOf(box.calls, folderOf(path), [path] { return readSidecar(path); });
    if (!sidecar || !*sidecar) return false;
    if (!hasRoomFor(box, segment, pieces) || !writeRemnants(attempt, **sidecar, pieces)) {
        segment.trimFailed = true;
        ++box.totals.failedTrims;
        return false;
    }

    const int error = attempt.noted(deleteSegmentFilesInTime(box.calls, path));
    std::uint64_t remnantBytes = 0;
    for (const zv_range& piece : pieces) remnantBytes += listRemnant(attempt, piece, now);
    if (error != 0) {
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: остатки %s записаны, но исходный не удалить: %s — попробую позже (кадры есть в обоих)",
                path.c_str(), errnoText(error).c_str());
        segment.remnantsWritten.assign(pieces.begin(), pieces.end());
        return false;
    }
    recordTrim(box, segment, pieces, remnantBytes);
    return true;
}

/// The remnants' bytes on disk as the inventory lists them, or as they were written where they are not listed yet.
std::uint64_t bytesOfRemnants(const zv_bb& box, const zv_bbseg& segment, std::span<const zv_range> pieces) {
    std::uint64_t bytes = 0;
    for (const zv_range& piece : pieces) {
        const std::string path = rest_name(segment.path, piece);
        const auto listed = std::ranges::find_if(
            box.inventory, [&](const zv_bbseg& other) { return !other.gone && other.path == path; });
        bytes += listed != box.inventory.end() ? listed->bytesOnDisk
                                               : static_cast<std::uint64_t>(offsetOfFrame(piece.length()));
    }
    return bytes;
}

/// Removes the segment whose remnants a trim wrote but which it could not remove then, and records the trim. A removal
/// that was given up may have been made since, once the disk answered: the segment then counts as removed.
bool removeTrimmedSegment(Attempt& attempt) {
    zv_bb& box = attempt.box;
    zv_bbseg& segment = attempt.segment;
    // Logged at the first failure: the remnants hold the frames meanwhile, as the segment does.
    if (attempt.noted(deleteSegmentFilesInTime(box.calls, segment.path)) != 0) return false;
    const std::vector<zv_range> pieces = std::exchange(segment.remnantsWritten, {});
    recordTrim(box, segment, pieces, bytesOfRemnants(box, segment, pieces));
    return true;
}

} // namespace

int zv_bb_trim(zv_bb& box, std::size_t inventoryIndex, double now) {
    if (inventoryIndex >= box.inventory.size()) return 0;
    zv_bbseg& segment = box.inventory[inventoryIndex];
    const bool removalOwed = !segment.remnantsWritten.empty() && !segment.gone;
    if (removalOwed && now < segment.nextTrimTime) return 0;
    const std::vector<zv_range> pieces = removalOwed ? segment.remnantsWritten : planTrim(box, segment, now);
    if (pieces.empty() || (!removalOwed && !hasFinalSidecar(box, segment))) return 0;
    Attempt attempt{.box = box, .segment = segment};
    const bool replaced = removalOwed ? removeTrimmedSegment(attempt) : replaceByRemnants(attempt, pieces, now);
    // Read again, the folder's unlisted remnants are listed, each that its segment holds whole going as a copy, and
    // the temporary files of unfinished ones are removed.
    if (attempt.givenUp) readAgainOnceItAnswers(box, folderOf(attempt.segment.path));
    if (replaced) return 1;
    // A removal given up is tried at the next pass: the disk may answer by then, or have made it once it answered.
    const bool onlyRemovalOwed = !segment.remnantsWritten.empty();
    segment.nextTrimTime = onlyRemovalOwed && attempt.givenUp ? now : now + kRetryMinutes * 60;
    return -1;
}

} // namespace zv
