// From-room reports in the keyring, session summaries in memory, and the drain that sends both.

#include "services/contacts/contacts.h"

#include "runtime/dates.h"

#include <algorithm>

namespace zv {

namespace {

using CKind = ZVContactsError::Kind;

constexpr qsizetype kMinRoomBytes = 8;
constexpr qsizetype kMaxRoomBytes = 128;

bool isVisibleASCII(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return bytes.size() >= kMinRoomBytes && bytes.size() <= kMaxRoomBytes &&
           std::ranges::all_of(bytes, [](char byte) { return byte >= 0x21 && byte <= 0x7E; });
}

bool isRefusal(const ZVContactsError& error) {
    return error.kind == CKind::account && error.accountError &&
           error.accountError->kind == ZVAccountError::Kind::invalidRequest;
}

} // namespace

void ZVContacts::submitFromRoom(const QString& room) {
    if (!isVisibleASCII(room)) throw ZVContactsError(CKind::invalidInput);
    if (!isSignedIn()) throw ZVContactsError(CKind::notSignedIn);
    std::vector<OutboxEntry> entries = loadOutbox();
    if (!containsValue(entries, room, &OutboxEntry::room)) entries.push_back({room, clock_.now()});
    saveOutbox(entries);
    kickDrain();
}

void ZVContacts::reportSession(const ZVSessionSummary& summary) {
    const auto normal = summary.normalized();
    if (!normal) throw ZVContactsError(CKind::invalidInput);
    if (!isSignedIn()) throw ZVContactsError(CKind::notSignedIn);
    if (telemetryQueue_.size() >= telemetryLimit) telemetryQueue_.erase(telemetryQueue_.begin());
    telemetryQueue_.push_back(*normal);
    kickDrain();
}

std::size_t ZVContacts::pendingUploads() {
    return loadOutbox().size() + telemetryQueue_.size();
}

std::vector<ZVContacts::OutboxEntry> ZVContacts::loadOutbox() {
    std::optional<QByteArray> item;
    try {
        item = store_->read(QString::fromLatin1(kOutboxItem));
    } catch (const std::exception&) {
        return {};
    }
    const auto json = item ? parseJson(*item) : std::nullopt;
    if (!json || !json->is_array()) return {};
    std::vector<OutboxEntry> entries;
    for (const Json& entry : *json) {
        const auto room = jsonText(entry, "room");
        const auto at = jsonNumber(entry, "at");
        if (!room || !at) return {};
        entries.push_back({*room, fromSecondsSince2001(*at)});
    }
    return entries;
}

void ZVContacts::saveOutbox(const std::vector<OutboxEntry>& entries) {
    try {
        if (entries.empty()) {
            store_->remove(QString::fromLatin1(kOutboxItem));
            return;
        }
        Json list = Json::array();
        for (const OutboxEntry& entry : entries)
            list.push_back({{"room", entry.room}, {"at", toSecondsSince2001(entry.at)}});
        store_->write(QString::fromLatin1(kOutboxItem), dumpJson(list));
    } catch (const std::exception&) {
        log("contacts: outbox write failed");
    }
}

void ZVContacts::kickDrain() {
    if (drainTask_.isRunning()) return;
    if (loadOutbox().empty() && telemetryQueue_.empty()) return;
    drainTask_ = tasks_.start([this]() -> Task<> {
        co_await drain();
        drainTask_ = {};
    });
}

Task<> ZVContacts::drain() {
    std::size_t passes = 0;
    while (true) {
        if (taskIsCancelled() || !isSignedIn()) co_return;
        const double now = clock_.now();
        std::vector<OutboxEntry> work = loadOutbox();
        std::vector<OutboxEntry> done; // sent, refused or too old: to leave the outbox
        for (const OutboxEntry& entry : work)
            if (now - entry.at >= outboxMaxAge) done.push_back(entry);
        std::erase_if(work, [&](const OutboxEntry& entry) { return containsValue(done, entry); });

        // Entries queued while a report was on its way must survive: only what this pass settled leaves,
        // taken from the outbox as it is stored then.
        const auto settle = [this, &done] {
            std::vector<OutboxEntry> stored = loadOutbox();
            std::erase_if(stored, [&](const OutboxEntry& entry) { return containsValue(done, entry); });
            saveOutbox(stored);
        };

        bool failed = false;
        for (const OutboxEntry& entry : work) {
            try {
                co_await run<void>(
                    [this, room = entry.room](QString access) { return transport_->fromRoom(room, access); });
                done.push_back(entry);
                log("contacts: from-room sent");
            } catch (const ZVContactsError& error) {
                if (isRefusal(error)) {
                    done.push_back(entry);
                    log("contacts: from-room rejected");
                } else if (error.kind == CKind::notSignedIn) {
                    settle();
                    co_return;
                } else {
                    failed = true;
                }
            } catch (...) {
                throw;
            }
        }
        settle();

        const std::vector<ZVSessionSummary> summaries = telemetryQueue_;
        if (!summaries.empty()) {
            bool telemetryFailed = failed;
            for (const ZVSessionSummary& summary : summaries) {
                try {
                    co_await run<void>(
                        [this, summary](QString access) { return transport_->telemetry(summary, access); });
                    std::erase(telemetryQueue_, summary);
                } catch (const ZVContactsError& error) {
                    if (isRefusal(error)) {
                        std::erase(telemetryQueue_, summary);
                    } else if (error.kind == CKind::notSignedIn) {
                        co_return;
                    } else {
                        telemetryFailed = true;
                    }
                }
            }
            failed = telemetryFailed;
        }

        if (!failed) co_return;
        co_await clock_.sleep(outboxBackoff.at(std::min(passes, outboxBackoff.size() - 1)));
        ++passes;
    }
}

} // namespace zv
