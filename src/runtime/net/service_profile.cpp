#include "runtime/net/service_profile.h"

#include "os/crypto.h"
#include "os/files.h"
#include "runtime/encoding.h"
#include "runtime/net/url_parts.h"
#include "runtime/resources.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace zv {
namespace {

using Error = ServiceProfile::Error;

constexpr const char* kSystemFile = "/etc/zolvane/service.json";

/// What a member must look like.
struct Form {
    const char* description;
    bool (*accepts)(const QString&);
};

bool matchesWhole(const char* pattern, const QString& text) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(text).hasMatch();
}

constexpr Form kText{"a text", [](const QString&) { return true; }};
constexpr Form kHost{"a lower-case host name", [](const QString& text) { return matchesWhole("[a-z0-9.-]+", text); }};
constexpr Form kAddress{"host:port", [](const QString& text) { return matchesWhole(R"([^\s/;]+:[0-9]{1,5})", text); }};
constexpr Form kHttpsUrl{"an https URL",
                         [](const QString& text) { return text.startsWith("https://") && UrlParts::hostOf(text); }};
constexpr Form kPublicKey{"32 bytes in base64", [](const QString& text) {
                              return parseBase64(text).value_or(QByteArray()).size() == os::kKeyBytes;
                          }};

/// Takes the members out of the document one by one, so that a misspelt one is what remains.
class Members {
public:
    explicit Members(Json document) : document_(std::move(document)) {}

    void take(const std::string& key, Form form, QString& value) {
        if (!document_.contains(key)) return;
        const auto text = jsonText(document_, key);
        if (!text || !form.accepts(*text)) throw Error('"' + key + "\" must be " + form.description);
        value = *text;
        document_.erase(key);
    }

    void take(const std::string& key, Form form, QStringList& values) {
        if (!document_.contains(key)) return;
        const auto texts = jsonTexts(document_, key);
        if (!texts || !std::ranges::all_of(*texts, form.accepts)) {
            throw Error('"' + key + "\" must be a list, each entry " + form.description);
        }
        values = *texts;
        document_.erase(key);
    }

    void requireAllTaken() const {
        if (!document_.empty()) throw Error("unknown member \"" + document_.begin().key() + '"');
    }

private:
    Json document_;
};

/// The members that other defaults follow from come first.
ServiceProfile readRoots(Members& members) {
    QString domain = ServiceProfile().domain;
    members.take("domain", kHost, domain);
    ServiceProfile named{.domain = domain};
    members.take("api_host", kHost, named.apiHost);
    members.take("second_api_host", kHost, named.secondApiHost);
    members.take("room_host", kHost, named.roomHost);
    return {
        .domain = domain, .apiHost = named.apiHost, .secondApiHost = named.secondApiHost, .roomHost = named.roomHost};
}

ServiceProfile readMembers(Members members) {
    ServiceProfile profile = readRoots(members);
    members.take("regional_api_host", kHost, profile.regionalApiHost);
    members.take("backup_api_host", kHost, profile.backupApiHost);
    members.take("second_hub_host", kHost, profile.secondHubHost);
    members.take("fallback_relay", kAddress, profile.fallbackRelay);
    members.take("node_list_endpoints", kHttpsUrl, profile.nodeListEndpoints);
    members.take("node_list_keys", kPublicKey, profile.nodeListKeys);
    members.take("pairing_host", kHost, profile.pairingHost);
    members.take("privacy_host", kHost, profile.privacyHost);
    members.take("update_feed", kHttpsUrl, profile.updateFeed);
    members.take("update_key", kPublicKey, profile.updateKey);
    members.take("google_client_id", kText, profile.googleClientId);
    members.take("google_authorization_endpoint", kHttpsUrl, profile.googleAuthorizationEndpoint);
    members.take("google_token_endpoint", kHttpsUrl, profile.googleTokenEndpoint);
    members.take("ca_file", kText, profile.caFile);
    members.requireAllTaken();
    return profile;
}

void readAuthority(ServiceProfile& profile, const std::filesystem::path& folder) {
    if (profile.caFile.isEmpty()) return;
    const std::filesystem::path file = std::filesystem::absolute(folder / toPath(profile.caFile));
    profile.caFile = fromPath(file);
    profile.caPem = QByteArray::fromStdString(os::readFile(file).value_or(""));
    // Qt's certificates would load its TLS backend, which wants the application object that comes later.
    if (!os::holdsCertificates(profile.caPem.toStdString()))
        throw Error("no certificate can be read from " + file.string());
}

struct Installed {
    std::mutex lock;
    std::shared_ptr<const ServiceProfile> profile = std::make_shared<ServiceProfile>();
};

Installed& installed() {
    static Installed state;
    return state;
}

} // namespace

ServiceProfile ServiceProfile::load(const std::filesystem::path& file) {
    try {
        const auto content = os::readFile(file);
        if (!content) throw Error(os::errorText(errno));
        const auto document = parseJsonObject(*content);
        if (!document) throw Error("not a JSON object");
        ServiceProfile profile = readMembers(Members(*document));
        readAuthority(profile, file.parent_path());
        return profile;
    } catch (const Error& error) {
        throw Error("service profile " + file.string() + ": " + error.what());
    }
}

ServiceProfile ServiceProfile::loadConfigured() {
    if (const char* named = std::getenv("ZOLVANE_SERVICE_PROFILE"); named && *named) return load(named);
    std::error_code unknown;
    return std::filesystem::exists(kSystemFile, unknown) || unknown ? load(kSystemFile) : ServiceProfile();
}

void ServiceProfile::install(ServiceProfile profile) {
    const std::scoped_lock guard(installed().lock);
    installed().profile = std::make_shared<ServiceProfile>(std::move(profile));
}

std::shared_ptr<const ServiceProfile> ServiceProfile::current() {
    const std::scoped_lock guard(installed().lock);
    return installed().profile;
}

} // namespace zv
