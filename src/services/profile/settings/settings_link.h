#pragma once

#include "services/profile/settings/profile_catalog.h"
#include "services/profile/sync/profile_sync.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace zv {

/// Keeps an application's settings and the account's profile in step, without knowing what any setting means.
///
/// While someone is signed in, local changes go up after a delay and remote ones are applied at once. At
/// sign-out it notes the values, so that the next sign-in can tell which were changed in between.
/// Main thread only. The synchroniser, the clock and a watched session must outlive it.
class ZVProfileSettingsLink {
public:
    /// One record, and the way to the settings behind it.
    struct Item {
        QString kind;
        QString id;
        ZVProfileApp app = ZVProfileApp::both;
        /// For a JSON object of several settings: the members that are ours. The record's others are left alone.
        /// None for a payload that is compared and applied whole.
        std::optional<ZVProfileCatalog::Keys> keys;
        /// None when there is nothing to offer.
        std::function<std::optional<QByteArray>()> read;
        std::function<void(const QByteArray&)> apply;
    };

    ZVProfileSettingsLink(ZVProfileSync& sync, std::vector<Item> items, double delaySeconds, ZVAccountClock& clock,
                          LogLine log);

    /// Called at the end of every activation.
    std::function<void()> onActivated;

    [[nodiscard]] ZVProfileSync& sync() const { return sync_; }
    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] const Lifetime& lifetime() const { return lifetime_; }

    /// Activates, suspends and deactivates as the session goes, from now on.
    void watch(ZVAccountSession& session);

    /// Brings local and account values together through one pass; `startLoop` keeps the passes coming.
    Task<> activate(bool startLoop);
    /// A change that still waits for its delay is dropped, and gives way to the account's value next time.
    void deactivate();
    /// Stops the passes. Local changes are still queued.
    void suspend();

    /// Some value behind the items may have changed.
    void localChanged();
    /// `localChanged` for an `onProfileChange` hook, which may outlive the link.
    [[nodiscard]] std::function<void()> changeHook();
    /// Queues every changed item now.
    void flush();

    /// None unless the payload is a JSON object.
    [[nodiscard]] static std::optional<Json> dict(const QByteArray& payload) { return parseJsonObject(payload); }
    [[nodiscard]] static QByteArray encode(const Json& settings) { return dumpJson(settings); }
    /// As JSON when both are JSON, so that key order and white space do not count; else as bytes.
    [[nodiscard]] static bool same(const QByteArray& first, const QByteArray& second);

private:
    void react(const ZVAccountSession& session);
    Task<> activateIfDue(const ZVAccountSession& session);
    [[nodiscard]] std::set<QString> untouchedSinceSignOut() const;
    void storeBaseline(std::optional<ProfileFile::Baseline> baseline);
    void upload(const Item& item);
    [[nodiscard]] std::optional<QByteArray> outgoing(const Item& item) const;
    void applyRemote(const Item& item, const QByteArray& payload);

    ZVProfileSync& sync_;
    const std::vector<Item> items_;
    double delaySeconds_;
    ZVAccountClock& clock_;
    LogLine log_;

    bool active_ = false;
    bool suspended_ = false; ///< The session expired while the link was active.
    bool applying_ = false;  ///< Changes reported now are the echo of a remote value.

    Timer timer_;
    std::vector<ZVProfileObservation> observations_;
    Observation sessionWatch_;
    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
