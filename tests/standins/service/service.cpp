#include "standins/service/service.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zv::standin {
namespace {

using nlohmann::json;

constexpr quint16 kHttpsPort = 443;
constexpr std::array kServedHosts = {
    Service::kDomain,        Service::kApi,   Service::kSecondApi, Service::kRegionalApi,
    Service::kBackupApi,     Service::kHub,   Service::kHubPipe,   Service::kSecondHub,
    Service::kSecondHubPipe, Service::kRuHub, Service::kUpdates,   Service::kIdentity,
};

std::string https(const char* host, const char* path = "") {
    return std::string("https://") + host + path;
}

json node(const char* name, const char* region, const char* hub, int priority) {
    return {{"name", name},
            {"region", region},
            {"hub", https(hub)},
            {"relay", hub + std::string(":8443")},
            {"priority", priority}};
}

json nodes() {
    return {node("eu1", "eu", Service::kHub, 10), node("eu2", "eu", Service::kSecondHub, 20),
            node("ru1", "ru", Service::kRuHub, 30)};
}

} // namespace

std::vector<test::NamedHost> Service::hosts() {
    std::vector<test::NamedHost> named{{kRelay, "127.0.0.2"}};
    for (const char* host : kServedHosts) named.push_back({host, "127.0.0." + std::to_string(named.size() + 2)});
    return named;
}

QString Service::addressOf(const QString& host) {
    for (const test::NamedHost& named : hosts()) {
        if (named.name == host.toStdString()) return QString::fromStdString(named.address);
    }
    throw std::invalid_argument("not a host of the service: " + host.toStdString());
}

Service::Service()
    : server(test::TestCa::shared().issue({kDomain, std::string("*.") + kDomain})),
      placement(server, nodes()),
      accounts(server) {
    for (const char* host : kServedHosts) bringUp(host);
    amendProfile({
        {"domain", kDomain},
        {"node_list_keys", json::array({placement.publicKey().toStdString()})},
        {"google_authorization_endpoint", https(kIdentity, "/authorize")},
        {"google_token_endpoint", https(kIdentity, "/token")},
        {"fallback_relay", kRelay + std::string(":443")},
        {"ca_file", test::TestCa::shared().file().string()},
    });
}

Service::~Service() {
    server.stop();
    ServiceProfile::install({});
}

void Service::takeDown(const QString& host) {
    server.stopListening(addressOf(host));
}

void Service::bringUp(const QString& host) {
    server.listen(addressOf(host), kHttpsPort);
}

void Service::amendProfile(const json& members) {
    profile_.update(members);
    std::ofstream(profileFile()) << profile_.dump(2);
    ServiceProfile::install(ServiceProfile::load(profileFile()));
}

} // namespace zv::standin
