// Reading and changing records, and the upload queue.

#include "services/profile/store/profile_store.h"

#include <algorithm>

namespace zv {
namespace {

void requireValidKey(const QString& kind, const QString& id) {
    if (!isValidProfileKey(kind, id)) throw ZVProfileError(ZVProfileError::Kind::invalidKey);
}

} // namespace

std::optional<ZVProfileStore::Entry> ZVProfileStore::entry(const QString& kind, const QString& id) const {
    const auto found = index_.find(profileRecordKey(kind, id));
    return found == index_.end() ? std::nullopt : std::optional(file_.entries[found->second]);
}

std::optional<ZVProfileRecord> ZVProfileStore::get(const QString& kind, const QString& id) const {
    const auto found = entry(kind, id);
    return found && !found->record.deleted ? std::optional(found->record) : std::nullopt;
}

std::vector<ZVProfileRecord> ZVProfileStore::list(const QString& kind) const {
    std::vector<ZVProfileRecord> records;
    for (const Entry& entry : file_.entries) {
        if (entry.record.kind == kind && !entry.record.deleted) records.push_back(entry.record);
    }
    std::ranges::stable_sort(records, {}, &ZVProfileRecord::id);
    return records;
}

bool ZVProfileStore::isPending(const QString& kind, const QString& id) const {
    const auto found = entry(kind, id);
    return found && found->dirty;
}

int ZVProfileStore::pendingCount() const {
    return static_cast<int>(std::ranges::count_if(file_.entries, &Entry::isQueued));
}

int ZVProfileStore::tooLargeCount() const {
    return static_cast<int>(std::ranges::count_if(file_.entries, &Entry::tooLarge));
}

std::vector<ZVProfileStore::Entry> ZVProfileStore::queue() const {
    std::vector<Entry> queued;
    std::ranges::copy_if(file_.entries, std::back_inserter(queued), &Entry::isQueued);
    std::ranges::stable_sort(queued, {}, &Entry::q);
    return queued;
}

ZVProfileRecord ZVProfileStore::set(const QString& kind, const QString& id, const QByteArray& payload,
                                    ZVProfileApp app) {
    requireValidKey(kind, id);
    Entry changed = entry(kind, id).value_or(Entry{.record = {.kind = kind, .id = id}});
    changed.record.app = app;
    changed.record.payload = payload;
    changed.record.deleted = false;
    changed.record.updatedAt = clock_.now();
    commitLocal(changed);
    return changed.record;
}

void ZVProfileStore::deleteRecord(const QString& kind, const QString& id) {
    requireValidKey(kind, id);
    auto doomed = entry(kind, id);
    if (!doomed || doomed->record.deleted) return;
    if (doomed->record.rev == 0) {
        remove(*doomed, ZVProfileOrigin::local);
        save();
    } else {
        markDeleted(doomed->record);
        commitLocal(*doomed);
    }
}

void ZVProfileStore::markDeleted(ZVProfileRecord& record) const {
    record.deleted = true;
    record.payload.clear();
    record.updatedAt = clock_.now();
}

void ZVProfileStore::commitLocal(Entry entry) {
    enqueue(entry);
    ++entry.ver;
    entry.acct = ownerProbe ? ownerProbe() : std::nullopt;

    std::vector<Entry> before = file_.entries;
    put(entry);
    try {
        save();
    } catch (const ZVProfileError&) {
        replaceEntries(std::move(before));
        throw;
    }
    notify(entry.record, ZVProfileOrigin::local);
    if (onLocalChange) onLocalChange();
}

void ZVProfileStore::put(const Entry& entry) {
    const auto [place, isNew] = index_.try_emplace(profileRecordKey(entry.record), file_.entries.size());
    if (isNew) {
        file_.entries.push_back(entry);
    } else {
        file_.entries[place->second] = entry;
    }
    ++revision_;
}

void ZVProfileStore::remove(const Entry& entry, ZVProfileOrigin origin) {
    const ZVProfileRecord record = entry.record; // `entry` may be one of the file's own
    std::erase_if(file_.entries,
                  [&](const Entry& other) { return other.record.kind == record.kind && other.record.id == record.id; });
    rebuildIndex();
    ++revision_;
    notifyRemoved(record, origin);
}

void ZVProfileStore::adoptRemote(const ZVProfileRecord& record, std::int64_t firstVer) {
    const auto previous = entry(record.kind, record.id);
    put({.record = record, .ver = previous ? previous->ver + 1 : firstVer, .acct = file_.account});
    notify(record, ZVProfileOrigin::remote);
}

void ZVProfileStore::adoptMerged(const ZVProfileRecord& record) {
    auto merged = entry(record.kind, record.id);
    if (!merged) return;
    merged->record = record;
    ++merged->ver;
    merged->acct = file_.account;
    put(*merged);
    notify(record, ZVProfileOrigin::remote);
}

void ZVProfileStore::enqueue(Entry& entry) {
    entry.dirty = true;
    entry.tooLarge = false;
    entry.q = ++file_.qseq;
}

void ZVProfileStore::enqueueIfClean(Entry& entry) {
    if (!entry.dirty && !entry.record.deleted) enqueue(entry);
}

void ZVProfileStore::requeue(const QString& kind, const QString& id) {
    const auto found = index_.find(profileRecordKey(kind, id));
    if (found != index_.end()) enqueueIfClean(file_.entries[found->second]);
}

void ZVProfileStore::queueDeletion(Entry uploaded, std::int64_t rev) {
    uploaded.record.rev = rev;
    markDeleted(uploaded.record);
    enqueue(uploaded);
    ++uploaded.ver;
    put(uploaded);
}

void ZVProfileStore::markAllDirty() {
    for (Entry& entry : file_.entries) enqueueIfClean(entry);
}

void ZVProfileStore::requeueAll(const QString& kind, const QString& sealedKey) {
    for (Entry& entry : file_.entries) {
        if (entry.record.kind == kind) enqueueIfClean(entry);
    }
    file_.sealedKey = sealedKey;
    save();
}

} // namespace zv
