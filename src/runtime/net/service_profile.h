#pragma once

#include "runtime/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace zv {

/// The names and keys of the service that this installation talks to; see docs/service.md.
/// Every member that the document leaves out follows from the domain. Any thread.
struct ServiceProfile {
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    /// A host belongs to the service when it is this name or lies below it.
    QString domain = "zolvane.invalid";

    QString apiHost = "api." + domain;
    QString secondApiHost = "api2." + domain;     ///< On a Russian network.
    QString regionalApiHost = "api-ru." + domain; ///< The account API for Russian networks.
    QString backupApiHost = "api-backup." + domain;
    QString roomHost = "eu1." + domain;      ///< The built-in hub abroad.
    QString secondHubHost = "eu2." + domain; ///< Another hub abroad, asked for the region.
    QString fallbackRelay = roomHost + ":443";

    QStringList nodeListEndpoints = {"https://" + apiHost + "/v1/bootstrap",
                                     "https://" + secondApiHost + "/v1/bootstrap"};
    QStringList nodeListKeys; ///< Ed25519, in base64. Without one, no node list is used.

    QString pairingHost = domain;
    QString privacyHost = domain;

    QString updateFeed = "https://updates." + domain + "/feed";
    QString updateKey; ///< Ed25519, in base64; empty for none.

    QString googleClientId; ///< Empty when that sign-in is not offered.
    QString googleAuthorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
    QString googleTokenEndpoint = "https://oauth2.googleapis.com/token";

    QString caFile;   ///< An authority to trust beside the system's; empty for none.
    QByteArray caPem; ///< Its content.

    [[nodiscard]] QString fallbackHub() const { return "https://" + roomHost; }

    /// Throws `Error`, whose text names the file and what is wrong with it.
    [[nodiscard]] static ServiceProfile load(const std::filesystem::path& file);

    /// From ZOLVANE_SERVICE_PROFILE, else /etc/zolvane/service.json, else the built-in default.
    /// A program calls this at its start, reports an `Error` and exits, or installs the result.
    [[nodiscard]] static ServiceProfile loadConfigured();

    static void install(ServiceProfile profile);

    /// The installed profile; the built-in default until one is.
    [[nodiscard]] static std::shared_ptr<const ServiceProfile> current();
};

} // namespace zv
