#include "services/account/account_config.h"

#include "runtime/keyring/keychain_store.h"
#include "runtime/net/service_profile.h"
#include "runtime/net/url_parts.h"
#include "services/account/device_identity.h"

#include <QRegularExpression>

#include <mutex>

namespace zv::ZVAccountConfig {
namespace {

struct ListedHosts {
    std::mutex lock;
    QStringList value;
};

ListedHosts& listedRoomHosts() {
    static ListedHosts hosts;
    return hosts;
}

QUrl httpsUrl(const QString& host, const char* path) {
    return {"https://" + host + path};
}

ZVApiEndpoint endpointAt(const QUrl& base, bool forRU) {
    return {firstHostLabel(base.host()), base, forRU};
}

} // namespace

QString keychainService(ZVAppKind app) {
    return "com.vantrell.zolvane." + rawValue(app) + ".account";
}

QUrl baseURL() {
    return httpsUrl(ServiceProfile::current()->apiHost, "/v1");
}

QUrl ruBaseURL() {
    return httpsUrl(ServiceProfile::current()->regionalApiHost, "/v1");
}

QUrl backupBaseURL() {
    return httpsUrl(ServiceProfile::current()->backupApiHost, "/v1");
}

std::vector<ZVApiEndpoint> endpoints() {
    return {endpointAt(baseURL(), false), endpointAt(ruBaseURL(), true), endpointAt(backupBaseURL(), false)};
}

std::vector<QUrl> regionURLs() {
    const auto profile = ServiceProfile::current();
    std::vector<QUrl> urls;
    for (const QString& host : {profile->apiHost, profile->secondApiHost, profile->secondHubHost}) {
        if (const QUrl url = httpsUrl(host, "/v1/region"); url.isValid()) urls.push_back(url);
    }
    return urls;
}

std::shared_ptr<ZVApiRoute> route() {
    // Held weakly, so that its requests end while the event loop still exists.
    static std::weak_ptr<ZVApiRoute> shared;
    if (auto existing = shared.lock()) return existing;
    auto made = std::make_shared<ZVApiRoute>(ZVApiRoute::Options{
        .endpoints = endpoints(), .regionURLs = regionURLs(), .storeURL = ZVApiRoute::defaultStoreURL()});
    shared = made;
    return made;
}

QString defaultRoomHost() {
    return ServiceProfile::current()->roomHost;
}

QStringList builtinRoomHosts() {
    return {defaultRoomHost()};
}

QStringList roomHosts() {
    const std::scoped_lock guard(listedRoomHosts().lock);
    QStringList hosts = builtinRoomHosts() + listedRoomHosts().value;
    hosts.removeDuplicates();
    return hosts;
}

void trustListedRoomHosts(const QStringList& hosts) {
    static const QRegularExpression plainName(R"(\A[a-z0-9.\-]{1,253}\z)");
    QStringList lowered;
    for (const QString& host : hosts) lowered << host.toLower();
    const std::scoped_lock guard(listedRoomHosts().lock);
    listedRoomHosts().value = lowered.filter(plainName);
}

namespace {

/// The installation's identifier lives in the keyring beside the session: where it cannot be read or kept, a sign-in
/// fails for the storage, as it would when the session could not be kept.
ZVDeviceInfo deviceInfo(ZVDeviceIdentity& identity, const LogLine& log) {
    try {
        return identity.info();
    } catch (const ZVAccountError&) {
        throw;
    } catch (const std::exception& error) {
        if (log) log(QString("хранилище: нет идентификатора устройства (%1)").arg(error.what()));
        throw ZVAccountError(ZVAccountError::Kind::storageFailed);
    }
}

} // namespace

std::unique_ptr<ZVAccountSession> makeSession(ZVAppKind app, const QUrl& base, std::optional<HttpSession> urlSession,
                                              std::shared_ptr<ZVSecureStore> store, const LogLine& log) {
    if (!store) store = std::make_shared<ZVKeychainSecureStore>(keychainService(app));
    const auto identity = std::make_shared<ZVDeviceIdentity>(store, app);
    const auto apiRoute = base == baseURL() && !urlSession ? route() : ZVApiRoute::fixed(base, urlSession);
    const auto client =
        std::make_shared<ZVAccountClient>(apiRoute, [identity, log] { return deviceInfo(*identity, log); }, log);
    return std::make_unique<ZVAccountSession>(client, store, systemClock(), log, ZVAccountSession::RefreshPolicy());
}

} // namespace zv::ZVAccountConfig
