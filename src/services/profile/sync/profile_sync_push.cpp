// Sending the queue, and settling conflicts.
//
// Each request is made from a snapshot of its entry. The user may change or delete the record while the
// request is out, so an answer always looks the entry up again, and ends its wait only if it is unchanged.

#include "runtime/overloaded.h"
#include "services/profile/sync/profile_sync.h"

#include <algorithm>
#include <limits>

namespace zv {
namespace {

using Client = ZVProfileClient;

constexpr std::size_t kFewestForBatches = 2;
constexpr std::size_t kMaxBatchItems = 100;
constexpr qsizetype kMaxBatchBytes = 6 * 1024 * 1024;
constexpr qsizetype kItemOverheadBytes = 400;
constexpr int kMaxSends = 4;

qsizetype estimatedBytes(const ProfileEntry& entry) {
    return entry.record.payload.size() / 3 * 4 + kItemOverheadBytes; // as base64
}

std::vector<std::vector<ProfileEntry>> splitIntoBatches(const std::vector<ProfileEntry>& entries) {
    std::vector<std::vector<ProfileEntry>> batches;
    qsizetype bytes = 0;
    for (const ProfileEntry& entry : entries) {
        const qsizetype estimate = estimatedBytes(entry);
        if (batches.empty() || batches.back().size() == kMaxBatchItems || bytes + estimate > kMaxBatchBytes) {
            batches.emplace_back();
            bytes = 0;
        }
        batches.back().push_back(entry);
        bytes += estimate;
    }
    return batches;
}

bool isNewRecord(const ProfileEntry& entry) {
    return entry.isQueued() && entry.record.rev == 0 && !entry.record.deleted;
}

std::int64_t revisionAfter(std::int64_t rev) {
    return rev < std::numeric_limits<std::int64_t>::max() ? rev + 1 : rev;
}

} // namespace

Task<> ZVProfileSync::push(ProfileAccess access) {
    std::vector<Entry> fresh = store_->queue();
    std::erase_if(fresh, [this](const Entry& entry) { return !isNewRecord(entry) || !outgoing(entry); });
    if (fresh.size() >= kFewestForBatches) {
        for (const auto& batch : splitIntoBatches(fresh)) co_await pushBatch(access, batch);
    }
    // Whatever a batch did not settle is still queued.
    for (const Entry& entry : store_->queue()) co_await pushOne(access, entry.record.kind, entry.record.id);
}

Task<> ZVProfileSync::pushBatch(ProfileAccess access, std::vector<Entry> batch) {
    std::vector<Entry> sent;
    std::vector<Client::Outgoing> items;
    for (const Entry& planned : batch) {
        const auto snapshot = store_->entry(planned.record.kind, planned.record.id);
        const auto item = snapshot && isNewRecord(*snapshot) ? outgoing(*snapshot) : std::nullopt;
        if (!item) continue;
        sent.push_back(*snapshot);
        items.push_back(*item);
    }
    if (items.empty()) co_return;

    const auto answers = co_await access.authorized([&](QString token) { return client_->batch(token, items); });
    for (std::size_t position = 0; position < sent.size(); ++position) {
        const Entry& snapshot = sent[position];
        std::visit(Overloaded{
                       [&](const Client::Stored& stored) { finish(snapshot, stored.rev); },
                       [](const Client::Conflict&) {},
                       [&](const Client::Failed& failed) {
                           if (failed.code == "quota_exceeded") return markTooLarge(snapshot);
                           refused_ = failed.code;
                       },
                   },
                   answers[position]);
    }
    store_->save();
}

Task<> ZVProfileSync::pushOne(ProfileAccess access, QString kind, QString id) {
    for (int send = 0; send < kMaxSends; ++send) {
        const auto snapshot = store_->entry(kind, id);
        if (!snapshot || !snapshot->isQueued()) co_return;
        Task<Next> request = snapshot->record.deleted ? sendDeletion(access, *snapshot) : sendChange(access, *snapshot);
        if (co_await request == Next::done) co_return;
    }
    log_(QString("профиль: конфликт не сошёлся за %1 попытки, запись осталась в очереди").arg(kMaxSends));
}

Task<ZVProfileSync::Next> ZVProfileSync::sendChange(ProfileAccess access, Entry snapshot) {
    const auto item = outgoing(snapshot);
    if (!item) co_return Next::done;

    const auto answer = co_await access.authorized([&](QString token) { return client_->put(token, *item); });
    if (const auto* conflict = std::get_if<Client::Conflict>(&answer)) co_return settleConflict(snapshot, *conflict);
    if (const auto* stored = std::get_if<Client::Stored>(&answer)) {
        finish(snapshot, stored->rev);
    } else {
        markTooLarge(snapshot);
    }
    store_->save();
    co_return Next::done;
}

Task<ZVProfileSync::Next> ZVProfileSync::sendDeletion(ProfileAccess access, Entry snapshot) {
    const ZVProfileRecord& record = snapshot.record;
    Client::DeleteResult answer = Client::Missing();
    if (record.rev != 0) {
        answer = co_await access.authorized(
            [&](QString token) { return client_->deleteItem(token, record.kind, record.id, record.rev); });
    }

    if (const auto* conflict = std::get_if<Client::Conflict>(&answer)) co_return settleConflict(snapshot, *conflict);
    if (std::holds_alternative<Client::Deleted>(answer)) {
        finish(snapshot, revisionAfter(record.rev));
    } else if (isUnchanged(snapshot)) {
        store_->remove(snapshot, ZVProfileOrigin::remote);
    } else {
        rebase(snapshot, 0);
    }
    store_->save();
    co_return Next::done;
}

std::optional<Client::Outgoing> ZVProfileSync::outgoing(const Entry& entry) {
    const ZVProfileRecord& record = entry.record;
    const bool needsSeal = seal_ && record.kind == seal_->kind() && !seal_->sendsUnsealed();
    const auto payload = needsSeal ? seal_->seal(record) : record.payload;
    if (!payload) return std::nullopt;
    return Client::Outgoing{record.kind, record.id, record.app, record.updatedAt, *payload, record.rev};
}

bool ZVProfileSync::isUnchanged(const Entry& snapshot) const {
    // A record that was removed and made anew counts its versions from the start, but has a new queue number.
    const auto present = store_->entry(snapshot.record.kind, snapshot.record.id);
    return present && present->ver == snapshot.ver && present->q == snapshot.q;
}

void ZVProfileSync::finish(const Entry& snapshot, std::int64_t rev) {
    auto present = store_->entry(snapshot.record.kind, snapshot.record.id);
    // Deleted during its first upload, it left no tombstone; the next pull would bring it back.
    if (!present) return store_->queueDeletion(snapshot, rev);

    present->record.rev = rev;
    if (isUnchanged(snapshot)) present->dirty = false;
    // A guest's record is the account's now; untagged, it would be handed to the next account too.
    if (!present->acct) present->acct = store_->accountID();
    store_->put(*present);
}

void ZVProfileSync::rebase(const Entry& snapshot, std::int64_t rev) {
    auto present = store_->entry(snapshot.record.kind, snapshot.record.id);
    if (!present) return;
    present->record.rev = rev;
    store_->put(*present);
}

void ZVProfileSync::markTooLarge(Entry snapshot) {
    if (!isUnchanged(snapshot)) return;
    snapshot.tooLarge = true;
    store_->put(snapshot);
}

ZVProfileSync::Next ZVProfileSync::settleConflict(const Entry& snapshot, const Client::Conflict& conflict) {
    std::optional<ZVProfileRecord> current;
    if (conflict.current) {
        const auto opened = incoming(*conflict.current);
        if (!opened) return Next::done;
        current = opened->record;
    }
    if (!isUnchanged(snapshot)) return Next::done;

    const Next next = resolve(snapshot, current);
    store_->save();
    return next;
}

ZVProfileSync::Next ZVProfileSync::resolve(const Entry& snapshot, const std::optional<ZVProfileRecord>& current) {
    const ZVProfileRecord& local = snapshot.record;
    if (!current) {
        rebase(snapshot, 0);
    } else if (!local.deleted && !current->deleted && merges_.contains(local.kind)) {
        ZVProfileRecord merged = local;
        merged.payload = merges_.at(local.kind)(local, *current);
        merged.rev = current->rev;
        merged.updatedAt = std::max(current->updatedAt, clock_.now());
        if (local.app != current->app) merged.app = ZVProfileApp::both;
        store_->adoptMerged(merged);
    } else if (local.updatedAt >= current->updatedAt) {
        rebase(snapshot, current->rev);
    } else {
        store_->adoptRemote(*current);
        return Next::done;
    }
    return Next::sendAgain;
}

} // namespace zv
