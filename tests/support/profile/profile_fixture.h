#pragma once

#include "services/account/service_fixture.h"
#include "services/profile/sync/profile_sync.h"
#include "standins/profile/profile_routes.h"

#include <list>
#include <map>

namespace zv::test {

/// One computer: an account session, and a profile stack in a folder of its own.
struct ProfileDevice {
    static constexpr const char* kPassword = "correct horse";

    ProfileDevice(const QString& name, Clock& clock, LogLine log)
        : clock(clock),
          log(std::move(log)),
          route(ZVApiRoute::fixed(ZVAccountConfig::baseURL())),
          session(std::make_shared<ZVAccountClient>(
                      route, [name] { return ZVDeviceInfo{.id = name}; }, nullptr),
                  std::make_shared<ZVMemorySecureStore>(), clock, this->log, {}) {
        restart();
    }

    /// Keeps nothing of the profile but its files.
    void restart() {
        sync.reset();
        store = std::make_shared<ZVProfileStore>(folder / "data/profile.json", clock, log);
        client = std::make_shared<ZVProfileClient>(route, log);
        sync.emplace(store, session, client, clock, log, ZVProfileSync::Schedule());
    }

    void signIn(const QString& email) { await(session.login(email, kPassword)); }
    void signOut() { await(session.logout()); }
    void syncNow() { await(sync->syncNow()); }

    /// Lets every pass that is due run to its end.
    void waitUntilQuiet() {
        EXPECT_TRUE(spinUntil([this] {
            drain();
            return sync->state().kind != ZVProfileSyncState::Kind::syncing;
        }));
    }

    void set(const QString& address, const QByteArray& payload) {
        sync->set(address.section('/', 0, 0), address.section('/', 1), payload, ZVProfileApp::artist);
    }

    /// The live records by "kind/id", as the stand-in gives its own.
    [[nodiscard]] std::map<QString, QByteArray> payloads() const {
        std::map<QString, QByteArray> live;
        for (const ProfileEntry& entry : store->file().entries) {
            if (!entry.record.deleted) live[entry.record.kind + '/' + entry.record.id] = entry.record.payload;
        }
        return live;
    }

    TempFolder folder;
    Clock& clock;
    LogLine log;
    std::shared_ptr<ZVApiRoute> route;
    ZVAccountSession session;
    std::shared_ptr<ZVProfileStore> store;
    std::shared_ptr<ZVProfileClient> client;
    std::optional<ZVProfileSync> sync;
};

/// The stand-in service with its profile API and two accounts.
class ProfileFixture : public ServiceFixture {
protected:
    using Payloads = std::map<QString, QByteArray>;

    static constexpr const char* kAnna = "anna@example.org";
    static constexpr const char* kBoris = "boris@example.org";

    /// False in the process that only waits for the test's verdict.
    [[nodiscard]] bool start() {
        if (!startService()) return false;
        profile = &service->add<standin::ProfileRoutes>(service->accounts);
        anna = service->accounts.addAccount(kAnna, ProfileDevice::kPassword, "Anna");
        boris = service->accounts.addAccount(kBoris, ProfileDevice::kPassword, "Boris");
        return true;
    }

    ProfileDevice& guestDevice() { return devices.emplace_back(QString::number(devices.size()), clock, log); }

    ProfileDevice& annasDevice() {
        ProfileDevice& device = guestDevice();
        device.signIn(kAnna);
        return device;
    }

    standin::ProfileRoutes* profile = nullptr;
    QString anna; ///< The accounts' ids.
    QString boris;
    std::list<ProfileDevice> devices;
};

} // namespace zv::test
