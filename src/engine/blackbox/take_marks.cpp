#include "engine/blackbox/take_marks.h"

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/files.h"
#include "engine/util/format.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <vector>

namespace zv {

using namespace blackbox;

namespace {

constexpr std::size_t kMaxSessions = 256;

/// The longest marks file that the blackbox writes: the head lines, and for each session its numbers and the most
/// takes that its record holds, each number at its widest.
constexpr std::size_t kMaxNumberBytes = 21; // a blank and 20 digits
constexpr std::size_t kMaxMarksBytes =
    1024 + kMaxSessions * (512 + 6 * kMaxNumberBytes + zv_rsg::kCapacity * 2 * kMaxNumberBytes);

std::string marksPathIn(const std::string& folder) {
    return folder + "/" + std::string(kMarksFileName);
}

void forgetOldest(zv_bb& box, double wallSeconds) {
    auto& records = box.marks.records;
    const auto oldest = std::ranges::min_element(records, {}, &zv_bbmark::contact);
    zv_logf(box.log,
            "ЧЁРНЫЙ ЯЩИК: меток дублей больше %zu сессий — забываю сессию %" PRIu64
            " (контакт %.1f сут назад): её кадры — «дубль без меток»",
            kMaxSessions, oldest->key.session, (wallSeconds - oldest->contact) / kDaySeconds);
    records.erase(oldest);
}

/// The session's record; a new one has `contact` as its last contact.
zv_bbmark& mk_get(zv_bb& box, SessionKey key, std::uint32_t epoch, double contact) {
    auto& records = box.marks.records;
    if (const auto known = std::ranges::find(records, key, &zv_bbmark::key); known != records.end()) return *known;
    if (records.size() == kMaxSessions) forgetOldest(box, contact);
    return records.emplace_back(zv_bbmark{.key = key, .epoch = epoch, .horizon = key.t0, .contact = contact});
}

/// A take that does not fit must not pass for "outside takes": the horizon moves down to it.
bool addTake(zv_bbmark& record, zv_range tags) {
    if (zv_rsg_add(record.takes, tags.from, tags.to) == 0) return true;
    record.horizon = std::min(record.horizon, tags.from);
    return false;
}

bool isNeeded(const zv_bb& box, const zv_bbmark& record, double wallSeconds) {
    const auto refersToIt = [&](const zv_bbseg& segment) { return !segment.gone && segment.hasSession(record.key); };
    return wallSeconds - record.contact < box.settings.takeKeepSeconds || box.take->sessions.holds(record.key) ||
           std::ranges::any_of(box.inventory, refersToIt);
}

std::string formatMarks(const MarkStore& marks) {
    std::string text = "# ZOLVANE R789: метки дублей producer для уборки ящика (не править): "
                       "s session t0 epoch horizon contact n a b ...\n";
    text += formatted("mode %d\n", marks.byLevels ? 1 : 0);
    for (const zv_bbmark& record : marks.records) {
        text += formatted("s %" PRIu64 " %" PRIu64 " %u %" PRIu64 " %.0f %zu", record.key.session, record.key.t0,
                          record.epoch, record.horizon, record.contact, record.takes.ranges.size());
        for (const zv_range& take : record.takes.ranges) text += formatted(" %" PRIu64 " %" PRIu64, take.from, take.to);
        text += '\n';
    }
    return text;
}

/// Reads what follows an "s". Returns false when it is damaged.
///
/// The blackbox writes a session's takes in their order, no more than its record holds. Takes out of that order, or
/// more of them, are none that it wrote. A session that the record holds already, from another folder's file or from
/// a line before, takes the line's takes in one pass over its own: one at a time, each could shift all the takes
/// after it, and a file of lines of one session held the start for the square of a record's size a line.
bool readSession(zv_bb& box, std::istream& words) {
    zv_bbmark stored;
    int takeCount = 0;
    words >> stored.key.session >> stored.key.t0 >> stored.epoch >> stored.horizon >> stored.contact >> takeCount;
    if (!words || takeCount < 0) return false;

    zv_bbmark& record = mk_get(box, stored.key, stored.epoch, stored.contact);
    record.horizon = record.fresh() ? stored.horizon : std::min(record.horizon, stored.horizon);
    record.contact = std::max(record.contact, stored.contact);
    const bool fits = static_cast<std::size_t>(takeCount) <= zv_rsg::kCapacity;
    std::vector<zv_range> takes;
    takes.reserve(fits ? static_cast<std::size_t>(takeCount) : 0);
    for (int i = 0; i < takeCount; ++i) {
        zv_range tags;
        if (!fits || !(words >> tags.from >> tags.to) || tags.empty() ||
            (!takes.empty() && tags.from < takes.back().to)) {
            // What was read before the damage stays: a take is kept whatever the horizon, and without them the
            // record would look fresh, so that another folder's line of the session would set the horizon again.
            static_cast<void>(zv_rsg_add_ascending(record.takes, takes));
            record.horizon = record.key.t0;
            return false;
        }
        takes.push_back(tags);
    }
    // A take that does not fit must not pass for "outside takes": the horizon moves down to it.
    if (const auto refused = zv_rsg_add_ascending(record.takes, takes))
        record.horizon = std::min(record.horizon, *refused);
    return true;
}

bool readMode(zv_bb& box, std::istream& words, bool inCurrentFolder) {
    int mode = 0;
    if (!(words >> mode)) return false;
    // Marks read once a disk that hung answers come after a producer of this run may have told its own.
    if (inCurrentFolder && box.retention.producerMarks == ProducerMarks::unknown) box.marks.byLevels = mode == 1;
    return true;
}

bool isUnread(const MarkStore& marks, const std::string& folder) {
    return std::ranges::find(marks.unread, folder) != marks.unread.end();
}

/// A marks file longer than any that the blackbox writes is none that it wrote whole. In the current folder, where the
/// next save would replace it, it is kept under another name; an old folder is never written.
void setAside(zv_bb& box, const std::string& path, bool inCurrentFolder) {
    const std::string aside = path + ".too-long";
    const int error = inCurrentFolder ? renameFile(path, aside) : 0;
    const std::string where = !inCurrentFolder ? std::string("оставил на месте")
                              : error == 0     ? "отложил как " + aside
                                               : "отложить как " + aside + " не вышло: " + errnoText(error);
    zv_logf(box.log,
            "!!! ЧЁРНЫЙ ЯЩИК: %s больше %zu байт — такого ящик не пишет, не читаю, %s: что в нём, считаю дублем (не "
            "удаляю)",
            path.c_str(), kMaxMarksBytes, where.c_str());
}

} // namespace

const zv_bbmark* MarkStore::find(SessionKey key) const {
    const auto record = std::ranges::find(records, key, &zv_bbmark::key);
    return record == records.end() ? nullptr : &*record;
}

void zv_bb_mark(zv_bb& box, const zv_mark_msg& message, double wallSeconds) {
    zv_bbmark& record = mk_get(box, {message.session, message.t0}, message.epoch, wallSeconds);
    const bool wasFresh = record.fresh();
    record.contact = wallSeconds;
    record.passedAtContact = passedSeconds();
    box.marks.dirty = true;

    for (const zv_range& tags : message.tags) {
        if (!addTake(record, tags)) return;
    }
    if (message.partIndex == 0) record.horizon = message.horizon;
    if (wasFresh) {
        zv_logf(box.log,
                "ЧЁРНЫЙ ЯЩИК: метки дублей сессии %" PRIu64 " (t0 %" PRIu64 "): дублей %.1f с, до тега %" PRIu64
                " всё известно — вне дублей уходит кольцом",
                message.session, message.t0, box.seconds(zv_rsg_total(record.takes)), record.horizon);
    }
}

int zv_bb_marks_save(zv_bb& box) {
    MarkStore& marks = box.marks;
    const double now = wallSeconds();
    std::erase_if(marks.records, [&](const zv_bbmark& record) { return !isNeeded(box, record, now); });

    const std::string& folder = box.folders.current;
    const std::string path = marksPathIn(folder);
    // What earlier runs marked there and a disk that hung kept from being read is merged first: the save replaces it.
    if (isUnread(marks, folder) && !folderHangs(box.calls, folder)) static_cast<void>(zv_bb_marks_load(box, folder));
    const Replacement replacement = isUnread(marks, folder)
                                        ? Replacement{ETIMEDOUT, "прежние метки там ещё не прочитаны"}
                                        : onDiskOf(box.calls, folder, [path, text = formatMarks(marks)] {
                                              return replaceFileSaying(path, text, Durability::synced);
                                          }).value_or(Replacement{ETIMEDOUT, "диск не ответил вовремя"});
    const int error = replacement.error;
    if (error != 0 && !marks.saveFailureLogged) {
        zv_logf(box.log,
                "!!! ЧЁРНЫЙ ЯЩИК: метки дублей не сохранить в %s (%s): %s — после перезапуска их кадры — «дубль без "
                "меток» (не удаляются до 30 сут)",
                path.c_str(), replacement.failedStep, errnoText(error).c_str());
    }
    marks.saveFailureLogged = error != 0;
    marks.dirty = error != 0;
    return error == 0 ? 0 : -1;
}

int zv_bb_marks_load(zv_bb& box, const std::string& folder) {
    const std::string path = marksPathIn(folder);
    auto read = onDiskOf(box.calls, folder, [path] {
        std::optional<std::string> text = readPlainFile(path, kMaxMarksBytes);
        return std::pair(std::move(text), errno);
    });
    // Marks that could not be read in time are none: what they would have let go is kept until they are read.
    if (!read) {
        if (!isUnread(box.marks, folder)) {
            box.marks.unread.push_back(folder);
            zv_logf(box.log,
                    "!!! ЧЁРНЫЙ ЯЩИК: диск не ответил вовремя — %s не прочитан, считаю дублем (не удаляю); прочитаю, "
                    "когда ответит",
                    path.c_str());
        }
        return 0;
    }
    std::erase(box.marks.unread, folder);
    std::optional<std::string> text = std::move(read->first);
    if (!text && read->second == EFBIG) setAside(box, path, folder == box.folders.current);
    std::istringstream words(std::move(text).value_or(""));
    words.imbue(std::locale::classic());

    // The blackbox writes no more sessions than its store holds. A file with more is none that it wrote whole, and
    // each further one would cost a search of the store and push out a session just read, with a line in the log.
    int sessions = 0;
    for (std::string word; words >> word;) {
        if (word.starts_with('#')) {
            words.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        } else if (word == "s" && sessions < static_cast<int>(kMaxSessions) && readSession(box, words)) {
            ++sessions;
        } else if (word != "mode" || !readMode(box, words, folder == box.folders.current)) {
            zv_logf(box.log, "!!! ЧЁРНЫЙ ЯЩИК: %s прочитан не целиком — что не понято, считаю дублем (не удаляю)",
                    path.c_str());
            break;
        }
    }
    return sessions;
}

void zv_bb_marks_read_again(zv_bb& box) {
    const std::vector<std::string> unread = box.marks.unread;
    for (const std::string& folder : unread) {
        if (folderHangs(box.calls, folder)) continue;
        const int sessions = zv_bb_marks_load(box, folder);
        if (isUnread(box.marks, folder)) continue;
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: диск ответил — метки дублей из %s прочитаны: сессий %d", folder.c_str(),
                sessions);
        box.retention.askForPass();
    }
}

} // namespace zv
