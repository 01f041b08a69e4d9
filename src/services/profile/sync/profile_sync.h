#pragma once

#include "runtime/event_loop.h"
#include "runtime/properties.h"
#include "services/profile/blobs/profile_blobs.h"
#include "services/profile/client/profile_access.h"
#include "services/profile/client/profile_client.h"
#include "services/profile/seal/profile_seal.h"
#include "services/profile/store/profile_store.h"
#include "services/profile/sync/sync_state.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// Keeps a profile store in step with the signed-in account on the service (docs/profile.md).
///
/// One pass runs at a time: bind the store to the account, pull, push. A pass never throws; its outcome is in
/// the properties and the log. Main thread only. The session and the clock must outlive it.
class ZVProfileSync {
    template <class T>
    using State = Published<T, ZVProfileSync>;

public:
    /// Gives the payload that replaces two conflicting versions of a record.
    using Merge = std::function<QByteArray(const ZVProfileRecord& local, const ZVProfileRecord& remote)>;

    /// In seconds.
    struct Schedule {
        std::vector<double> backoff = {5, 15, 45, 120, 300}; ///< After each failed pass in a row.
        double idleInterval = 300;
        double debounce = 0; ///< From a local change to its pass.
    };

    /// Nothing runs before `start` or `syncNow`.
    ZVProfileSync(std::shared_ptr<ZVProfileStore> store, ZVAccountSession& session,
                  std::shared_ptr<ZVProfileClient> client, ZVAccountClock& clock, LogLine log, Schedule schedule);

    State<ZVProfileSyncState> state;
    State<std::optional<double>> lastSync;    ///< When a pass last completed, by the clock's `now()`.
    State<int> tooLargeCount;                 ///< Records and images that the service refused for their size.
    State<std::optional<double>> nextAttempt; ///< When the loop tries again after a failure.
    State<bool> waitingForKey;                ///< The account has sealed records, and this device lacks their key.

    // Records: the store's own operations

    [[nodiscard]] ZVProfileStore& store() const { return *store_; }
    [[nodiscard]] std::optional<ZVProfileRecord> get(const QString& kind, const QString& id) const;
    [[nodiscard]] std::vector<ZVProfileRecord> list(const QString& kind) const;
    ZVProfileRecord set(const QString& kind, const QString& id, const QByteArray& payload, ZVProfileApp app);
    void deleteRecord(const QString& kind, const QString& id);
    ZVProfileObservation observe(const QString& kind, ProfileObserver observer);

    /// Without a merge for its kind, the later of two conflicting versions wins.
    void registerMerge(const QString& kind, Merge merge) { merges_[kind] = std::move(merge); }
    /// Whether someone is signed in whose account the store is not yet bound to.
    [[nodiscard]] bool bindsNewAccount() const;

    // Passes

    /// Runs a pass now, after each local change and every idle interval.
    void start();
    /// Ends the loop. A pass that is running goes on.
    void stop();
    /// For a wake or a change of network: forgets the failures and tries again at once.
    void retryNow();
    /// Runs a pass, or joins the one that is running.
    Task<> syncNow();
    /// Sends every live record again.
    Task<> uploadAll();
    /// One cycle of the loop: a pass, and then the seconds until the next.
    Task<double> step();

    // Attachments. Blobs are sealed only when the seal was attached first.

    std::shared_ptr<ZVProfileSeal> attachSeal(const QString& kind, std::shared_ptr<ZVSealKeyStore> keys);
    void attachBlobs(ZVProfileBlobs::Host host);
    [[nodiscard]] const std::shared_ptr<ZVProfileSeal>& seal() const { return seal_; }
    /// The signed-in user's key, if there is a seal and the key store has one.
    std::optional<ZVSealKey> loadSealKey();

private:
    using Entry = ZVProfileStore::Entry;

    enum class PassEnd { settled, userLeft };
    /// What is left to do about a record after the service has answered.
    enum class Next { done, sendAgain };

    struct Incoming {
        ZVProfileRecord record;
        bool plain = false; ///< It is of the sealed kind, yet lies on the service unsealed.
    };

    void restartLoop(double firstSeconds);
    Task<> runLoop(double firstSeconds);
    [[nodiscard]] double retryDelay() const;
    [[nodiscard]] std::optional<QString> signedInId() const;
    void setState(const ZVProfileSyncState& next);

    Task<PassEnd> runPass();
    void declinePass();
    Task<> synchronise(ProfileAccess access);
    Task<> enterAccount(ProfileAccess access);
    void completePass(const QString& userId, const QString& duration);
    void classify(const ZVAccountError& error);

    void prepareSeal(const QString& userId);
    void sealAfterPull(const QString& userId);
    void requeueCompletedSeals();

    Task<> pull(ProfileAccess access);
    Task<ZVProfileStore::Records> fetchAccount(ProfileAccess access);
    Task<ZVProfileClient::Page> fetchPage(ProfileAccess access, std::optional<QString> cursor);
    bool takeIn(const ZVProfileRecord& pulled);
    [[nodiscard]] std::optional<Incoming> incoming(const ZVProfileRecord& record);

    Task<> push(ProfileAccess access);
    Task<> pushBatch(ProfileAccess access, std::vector<Entry> batch);
    Task<> pushOne(ProfileAccess access, QString kind, QString id);
    Task<Next> sendChange(ProfileAccess access, Entry snapshot);
    Task<Next> sendDeletion(ProfileAccess access, Entry snapshot);
    [[nodiscard]] std::optional<ZVProfileClient::Outgoing> outgoing(const Entry& entry);
    [[nodiscard]] bool isUnchanged(const Entry& snapshot) const;
    void finish(const Entry& snapshot, std::int64_t rev);
    void rebase(const Entry& snapshot, std::int64_t rev);
    void markTooLarge(Entry snapshot);
    Next settleConflict(const Entry& snapshot, const ZVProfileClient::Conflict& conflict);
    Next resolve(const Entry& snapshot, const std::optional<ZVProfileRecord>& current);

    std::shared_ptr<ZVProfileStore> store_;
    ZVAccountSession& session_;
    std::shared_ptr<ZVProfileClient> client_;
    ZVAccountClock& clock_;
    LogLine log_;
    Schedule schedule_;
    std::map<QString, Merge> merges_; ///< By kind.
    std::shared_ptr<ZVProfileSeal> seal_;
    std::shared_ptr<ZVProfileBlobs> blobs_;

    bool running_ = false;
    std::size_t failures_ = 0; ///< Failed passes in a row.
    double retryAfter_ = 0;    ///< The seconds that the service asked us to stay away.

    std::optional<QString> refused_; ///< The code with which the service refused a record in this pass.
    int locked_ = 0;                 ///< Records that this pass could not open.

    std::optional<Promise<PassEnd>> pass_;
    TaskHandle loop_;
    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
