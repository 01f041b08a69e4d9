// Bringing the service's records in.

#include "services/profile/sync/profile_sync.h"

namespace zv {
namespace {

constexpr int kPageSize = 200;

/// A page that does not move the cursor is the last, whatever it says about more.
bool movesCursor(const ZVProfileClient::Page& page, const std::optional<QString>& cursor) {
    return page.next && !page.next->isEmpty() && page.next != cursor;
}

} // namespace

Task<ZVProfileClient::Page> ZVProfileSync::fetchPage(ProfileAccess access, std::optional<QString> cursor) {
    co_return co_await access.authorized([&](QString token) { return client_->list(token, cursor, kPageSize); });
}

Task<> ZVProfileSync::pull(ProfileAccess access) {
    for (bool more = true; more;) {
        const std::optional<QString> cursor = store_->cursor();
        const ZVProfileClient::Page page = co_await fetchPage(access, cursor);
        bool changed = false;
        for (const ZVProfileRecord& record : page.items) changed |= takeIn(record);

        if (!movesCursor(page, cursor)) {
            if (changed) store_->save();
            co_return;
        }
        store_->setCursor(*page.next); // one write for the cursor and the page's records
        more = page.more;
    }
}

bool ZVProfileSync::takeIn(const ZVProfileRecord& pulled) {
    const auto opened = incoming(pulled);
    if (!opened) return false;

    // A pending change keeps its base revision, and so meets this version as a conflict when it is sent.
    const auto present = store_->entry(pulled.kind, pulled.id);
    if (present && (present->dirty || present->record.rev >= pulled.rev)) return false;

    store_->adoptRemote(opened->record, /*firstVer=*/0);
    if (opened->plain && seal_->key()) store_->requeue(pulled.kind, pulled.id);
    return true;
}

Task<ZVProfileStore::Records> ZVProfileSync::fetchAccount(ProfileAccess access) {
    ZVProfileStore::Records all;
    std::optional<QString> cursor;
    for (bool more = true; more;) {
        const ZVProfileClient::Page page = co_await fetchPage(access, cursor);
        for (const ZVProfileRecord& record : page.items) {
            if (const auto opened = incoming(record)) all[profileRecordKey(record)] = opened->record;
        }
        more = page.more && movesCursor(page, cursor);
        cursor = page.next;
    }
    std::erase_if(all, [](const auto& keyed) { return keyed.second.deleted; });
    co_return all;
}

std::optional<ZVProfileSync::Incoming> ZVProfileSync::incoming(const ZVProfileRecord& record) {
    if (!seal_) return Incoming{record};
    if (const auto opened = seal_->open(record))
        return Incoming{opened->record, !opened->wasSealed && record.kind == seal_->kind() && !record.deleted};
    if (seal_->plain()) return std::nullopt;

    ++locked_;
    try {
        store_->setSealRepull(true);
    } catch (const ZVProfileError&) {
        // The mark is in memory, and reaches the disk no later than the cursor that passes this record.
    }
    return std::nullopt;
}

} // namespace zv
