#pragma once

#include "runtime/keyring/secure_store.h"
#include "services/account/account_client.h"
#include "services/account/account_config.h"
#include "services/account/account_session.h"
#include "standins/service/service.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

#include <ctime>

namespace zv::test {

inline auto failsAs(const ZVAccountError& error) {
    return testing::Throws<ZVAccountError>(testing::Eq(error));
}

/// The stand-in service, and the application's route to it on a clock that the test moves.
class ServiceFixture : public testing::Test {
protected:
    using Service = standin::Service;
    using Fault = standin::Fault;

    /// False in the process that only waits for the test's verdict.
    [[nodiscard]] bool startService() {
        if (!inOwnNamespaces(Service::hosts())) return false;
        service.emplace();
        return true;
    }

    /// A new one is what a restart of the application makes.
    std::shared_ptr<ZVApiRoute> makeRoute() {
        return std::make_shared<ZVApiRoute>(ZVApiRoute::Options{
            .endpoints = ZVAccountConfig::endpoints(),
            .regionURLs = ZVAccountConfig::regionURLs(),
            .network = [this] { return network; },
            .clock = &clock,
            .storeURL = ZVApiRoute::defaultStoreURL(),
        });
    }

    /// A signed-out account of the device `deviceID` over the fixed route to the service, its keys kept in memory.
    std::shared_ptr<ZVAccountSession> newAccountSession(const QString& deviceID) {
        const auto client = std::make_shared<ZVAccountClient>(
            ZVApiRoute::fixed(ZVAccountConfig::baseURL()), [deviceID] { return ZVDeviceInfo{.id = deviceID}; },
            nullptr);
        return std::make_shared<ZVAccountSession>(client, std::make_shared<ZVMemorySecureStore>(), clock, log,
                                                  ZVAccountSession::RefreshPolicy());
    }

    std::size_t requestsTo(const QString& path) { return service->server.requests(path).size(); }

    [[nodiscard]] bool requestsReach(const QString& path, std::size_t count) {
        return spinUntil([&] { return requestsTo(path) >= count; });
    }

    /// Runs the event loop until the earliest timer is this far away, and then lets it fire.
    void waitOutTimerOf(double seconds) {
        ASSERT_TRUE(spinUntil([&] { return std::abs(clock.nextTimerIn().value_or(-1) - seconds) < 1e-3; })) << seconds;
        clock.advance(*clock.nextTimerIn());
    }

    std::optional<Service> service;
    ManualClock clock{static_cast<double>(std::time(nullptr))};
    QString network = "home";
    QStringList lines;
    LogLine log = [this](const QString& line) { lines << line; };
};

} // namespace zv::test
