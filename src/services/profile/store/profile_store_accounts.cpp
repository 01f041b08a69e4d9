// Moving records between their owners: nobody, the account that signs in, and the one that was here before.

#include "runtime/dates.h"
#include "services/profile/store/profile_store.h"

namespace zv {
namespace {

constexpr std::size_t kStashNameLimit = 36;
/// Leaves room for the suffix within the longest id.
constexpr qsizetype kForkedIdPrefix = 57;

ProfileEntry forkedAsGuestCopy(ProfileEntry entry) {
    entry.record.id = entry.record.id.left(kForkedIdPrefix) + ".guest";
    entry.record.rev = 0;
    return entry;
}

} // namespace

void ZVProfileStore::setGuestBaseline(std::optional<File::Baseline> baseline) {
    file_.base = std::move(baseline);
    save();
}

std::filesystem::path ZVProfileStore::stashURL(const QString& account) const {
    std::u32string name = toScalars(account);
    std::erase_if(name, [](char32_t scalar) { return !QChar::isLetterOrNumber(scalar) && scalar != U'-'; });
    return url_.parent_path() / ("profile.stash-" + fromScalars(name.substr(0, kStashNameLimit)).toStdString());
}

std::filesystem::path ZVProfileStore::guestBackupURL() const {
    return url_.parent_path() / "profile.guest-backup";
}

void ZVProfileStore::claimGuest(const QString& account) {
    bool claimedAny = false;
    for (Entry& entry : file_.entries) {
        if (entry.acct) continue;
        entry.acct = account;
        claimedAny = true;
    }
    if (claimedAny) save();
}

void ZVProfileStore::releaseForeign(const QString& account) {
    if (!file_.account || file_.account == account) return;

    File stash{.account = file_.account};
    std::vector<Entry> kept;
    for (const Entry& entry : file_.entries) {
        if (entry.acct && entry.acct != account) {
            stash.entries.push_back(entry);
        } else if (!entry.record.deleted) {
            kept.push_back(entry);
        }
    }
    if (!stash.entries.empty()) writeAtomic(stash.json(), stashURL(*stash.account));

    file_.qseq = 0;
    for (Entry& entry : kept) {
        entry.record.rev = 0;
        ++entry.ver;
        enqueue(entry);
    }
    file_.account.reset();
    file_.cursor.reset();
    replaceEntries(std::move(kept));
    save();
    for (const Entry& entry : stash.entries) notifyRemoved(entry.record, ZVProfileOrigin::remote);
}

void ZVProfileStore::bindGuest(const QString& user, const Records& remote,
                               const std::function<bool(const QString&)>& hasMerge) {
    std::vector<Entry> entries;
    std::vector<Entry> backup;
    std::vector<ZVProfileRecord> adopted;
    for (const Entry& entry : file_.entries) {
        const auto counterpart = remote.find(profileRecordKey(entry.record));
        if (entry.record.deleted || counterpart == remote.end()) {
            entries.push_back(entry);
        } else if (entry.record.kind.startsWith("notepad.")) {
            entries.push_back(hasMerge(entry.record.kind) ? entry : forkedAsGuestCopy(entry));
        } else {
            const ZVProfileRecord& winner = counterpart->second;
            if (entry.record.payload != winner.payload) backup.push_back(entry);
            entries.push_back({.record = winner, .ver = entry.ver + 1, .acct = user});
            adopted.push_back(winner);
        }
    }
    if (!backup.empty()) {
        const Json content = {
            {"v", 1},
            {"account", user},
            {"at", toSecondsSince2001(clock_.now())},
            {"entries", profileEntriesJson(backup)},
        };
        writeAtomic(content, guestBackupURL());
    }

    file_.account = user;
    replaceEntries(std::move(entries));
    save();
    for (const ZVProfileRecord& record : adopted) notify(record, ZVProfileOrigin::remote);
}

int ZVProfileStore::restoreStash(const QString& account) {
    const auto stash = decodeRecord(readJsonFile(stashURL(account)), File::decode);
    if (!stash || stash->account != account) return 0;

    std::vector<ZVProfileRecord> restored;
    for (Entry stashed : stash->entries) {
        // What had been uploaded comes back with the pull.
        if (!stashed.dirty || stashed.record.deleted) continue;
        const auto present = entry(stashed.record.kind, stashed.record.id);
        if (present && present->record.updatedAt > stashed.record.updatedAt) continue;
        enqueue(stashed);
        stashed.acct = account;
        stashed.ver = (present ? present->ver : 0) + 1;
        put(stashed);
        restored.push_back(stashed.record);
    }
    if (restored.empty()) return 0;

    save();
    for (const ZVProfileRecord& record : restored) notify(record, ZVProfileOrigin::remote);
    log_("профиль: из stash возвращено записей: " + QString::number(restored.size()));
    return static_cast<int>(restored.size());
}

void ZVProfileStore::dropStash(const QString& account) {
    std::error_code ignored;
    std::filesystem::remove(stashURL(account), ignored);
}

} // namespace zv
