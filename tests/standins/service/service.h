#pragma once

#include "runtime/net/service_profile.h"
#include "standins/service/account_routes.h"
#include "standins/service/placement_routes.h"
#include "standins/web/web_server.h"
#include "support/basics/temp_folder.h"
#include "support/system/namespaces.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

namespace zv::standin {

/// The whole service on one `WebServer`: every host name has its own loopback address and port 443.
///
///     if (!test::inOwnNamespaces(standin::Service::hosts())) return;
///     standin::Service service;
///     auto& rooms = service.add<RoomRoutes>(service.accounts);
///
/// While it lives it is this process's service profile; a child process gets `profileFile()` in
/// ZOLVANE_SERVICE_PROFILE. Every host serves every route.
class Service {
public:
    static constexpr const char* kDomain = "zolvane.test";
    static constexpr const char* kApi = "api.zolvane.test";
    static constexpr const char* kSecondApi = "api2.zolvane.test";
    static constexpr const char* kRegionalApi = "api-ru.zolvane.test";
    static constexpr const char* kBackupApi = "api-backup.zolvane.test";
    static constexpr const char* kHub = "eu1.zolvane.test"; ///< The preferred node, and the built-in hub.
    static constexpr const char* kHubPipe = "eu1-ru.zolvane.test";
    static constexpr const char* kSecondHub = "eu2.zolvane.test";
    static constexpr const char* kSecondHubPipe = "eu2-ru.zolvane.test";
    static constexpr const char* kRuHub = "ru1.zolvane.test";
    static constexpr const char* kUpdates = "updates.zolvane.test";
    static constexpr const char* kIdentity = "identity.zolvane.test"; ///< Plays the OAuth provider.
    /// Named but not served here: the stand-in relay or a TURN server may take its port 443.
    static constexpr const char* kRelay = "relay.zolvane.test";

    [[nodiscard]] static std::vector<test::NamedHost> hosts();
    [[nodiscard]] static QString addressOf(const QString& host);

    Service();
    ~Service();

    /// Adds a set of routes, made from the server and `arguments`, that lives as long as the service.
    template <typename Routes>
    Routes& add(auto&&... arguments) {
        auto routes = std::make_shared<Routes>(server, std::forward<decltype(arguments)>(arguments)...);
        routeSets_.push_back(routes);
        return *routes;
    }

    /// A host that is down refuses connections.
    void takeDown(const QString& host);
    void bringUp(const QString& host);

    /// Changes members of the profile, such as the update key or the OAuth client id.
    void amendProfile(const nlohmann::json& members);
    [[nodiscard]] std::filesystem::path profileFile() const { return folder_ / "service.json"; }

    WebServer server;
    PlacementRoutes placement;
    AccountRoutes accounts;

private:
    test::TempFolder folder_;
    nlohmann::json profile_;
    std::vector<std::shared_ptr<void>> routeSets_;
};

} // namespace zv::standin
