#pragma once

#include "services/account/account_types.h"
#include "services/profile/store/profile_file.h"
#include "services/profile/store/profile_observation.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zv {

/// One application's profile records and their upload queue, in one file that is always written whole.
///
/// Main thread only. Whatever writes a file throws `ZVProfileError`; unless said otherwise the change then
/// stays in memory for the next write. Observers run inside the operation and may call back into the store.
class ZVProfileStore {
public:
    using Entry = ProfileEntry;
    using File = ProfileFile;
    /// By `profileRecordKey`.
    using Records = std::map<QString, ZVProfileRecord>;

    /// Writes nothing. A file that does not decode is moved aside, and the store starts empty.
    ZVProfileStore(std::filesystem::path url, ZVAccountClock& clock, LogLine log);

    [[nodiscard]] static std::filesystem::path defaultURL(ZVAppKind app);
    [[nodiscard]] const std::filesystem::path& url() const { return url_; }

    /// Called after each local change that there is to upload, once the observers have heard of it.
    std::function<void()> onLocalChange;
    /// Gives the account that a local change belongs to.
    std::function<std::optional<QString>()> ownerProbe;

    // Reading

    [[nodiscard]] const File& file() const { return file_; }
    /// Tombstones included, unlike `get` and `list`.
    [[nodiscard]] std::optional<Entry> entry(const QString& kind, const QString& id) const;
    [[nodiscard]] std::optional<ZVProfileRecord> get(const QString& kind, const QString& id) const;
    /// In ascending order of id.
    [[nodiscard]] std::vector<ZVProfileRecord> list(const QString& kind) const;
    [[nodiscard]] bool isPending(const QString& kind, const QString& id) const;
    [[nodiscard]] int pendingCount() const;
    [[nodiscard]] int tooLargeCount() const;
    /// What waits for upload, the oldest change first.
    [[nodiscard]] std::vector<Entry> queue() const;
    [[nodiscard]] const std::optional<QString>& cursor() const { return file_.cursor; }
    [[nodiscard]] const std::optional<QString>& accountID() const { return file_.account; }
    /// Grows with every change to an entry.
    [[nodiscard]] std::int64_t revision() const { return revision_; }

    ZVProfileObservation observe(const QString& kind, ProfileObserver observer);
    [[nodiscard]] ProfileChangeStream changes(const QString& kind) { return ProfileChangeStream(observers_[kind]); }

    // Local changes. One that cannot be written is taken back, except the deletion of a record never uploaded.

    ZVProfileRecord set(const QString& kind, const QString& id, const QByteArray& payload, ZVProfileApp app);
    void deleteRecord(const QString& kind, const QString& id);

    // For the synchroniser: these change memory only, and it calls `save` when it is done.

    void put(const Entry& entry);
    void remove(const Entry& entry, ZVProfileOrigin origin);
    /// The service's version replaces whatever is here. `firstVer` is for a record that had no entry.
    void adoptRemote(const ZVProfileRecord& record, std::int64_t firstVer = 1);
    /// The entry takes the merged content and keeps its place in the queue.
    void adoptMerged(const ZVProfileRecord& record);
    void requeue(const QString& kind, const QString& id);
    /// Queues a tombstone for a record that was deleted here while the service was accepting it as `rev`.
    void queueDeletion(Entry uploaded, std::int64_t rev);
    void markAllDirty();
    void save();

    // For the synchroniser: these write the file.

    void requeueAll(const QString& kind, const QString& sealedKey);
    void setAccount(const QString& account);
    void setCursor(const QString& cursor);
    void setSealRepull(bool wanted);
    void restartPull();
    /// Observers are not told.
    void eraseAll();

    // Whose data it is

    [[nodiscard]] const std::optional<File::Baseline>& guestBaseline() const { return file_.base; }
    void setGuestBaseline(std::optional<File::Baseline> baseline);

    /// Gives the entries of nobody to the account.
    void claimGuest(const QString& account);
    /// If the file is another account's, stashes that one's entries and queues the rest as new records.
    void releaseForeign(const QString& account);
    /// Binds the file to an account that has `remote` on the service. The account's version of a record wins,
    /// and the guest's goes to the backup file; but a notepad is merged later, or lives on under another id.
    void bindGuest(const QString& user, const Records& remote, const std::function<bool(const QString&)>& hasMerge);
    /// Brings back the account's stashed changes that were never uploaded, and says how many.
    int restoreStash(const QString& account);
    void dropStash(const QString& account);
    [[nodiscard]] std::filesystem::path stashURL(const QString& account) const;
    [[nodiscard]] std::filesystem::path guestBackupURL() const;

private:
    void load();
    void setUndecodableFileAside();
    void writeAtomic(const Json& content, const std::filesystem::path& target) const;
    void rebuildIndex();
    void replaceEntries(std::vector<Entry> entries);
    void enqueue(Entry& entry);
    void enqueueIfClean(Entry& entry);
    void markDeleted(ZVProfileRecord& record) const;
    void commitLocal(Entry entry);
    void notify(const ZVProfileRecord& record, ZVProfileOrigin origin);
    void notifyRemoved(const ZVProfileRecord& record, ZVProfileOrigin origin);

    std::filesystem::path url_;
    ZVAccountClock& clock_;
    LogLine log_;
    File file_;
    std::map<QString, std::size_t> index_; ///< From the record key to the position in the file's entries.
    std::map<QString, Listeners<const ZVProfileChange&>> observers_; ///< By kind.
    std::int64_t revision_ = 0;
};

} // namespace zv
