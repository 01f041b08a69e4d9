#pragma once

#include "standins/service/account_routes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>

namespace zv::standin {

/// The profile API under /v1/profile: each account's records and blobs. Its public functions may be called
/// from any thread; they name an account by its id, and a record by its address, "kind/id".
///
///     auto& profile = service.add<ProfileRoutes>(service.accounts);
class ProfileRoutes {
public:
    struct Item {
        QByteArray payload;
        QString app = "artist";
        QString updatedAt = "2020-01-01T00:00:00Z";
        bool deleted = false;
        std::int64_t rev = 0;
        std::int64_t seq = 0; ///< Orders the account's changes; a cursor names one.
    };

    struct Limits {
        qsizetype itemBytes = std::numeric_limits<qsizetype>::max();
        qsizetype blobBytes = std::numeric_limits<qsizetype>::max();
    };

    ProfileRoutes(WebServer& server, AccountRoutes& accounts);

    /// Tombstones included.
    [[nodiscard]] std::map<QString, Item> items(const QString& account);
    /// The live records alone.
    [[nodiscard]] std::map<QString, QByteArray> payloads(const QString& account);
    [[nodiscard]] std::map<QString, QByteArray> blobs(const QString& account);

    /// Writes as another device would, under the next revision.
    void putItem(const QString& account, const QString& address, const Item& item);
    /// None removes it.
    void setBlob(const QString& account, const QString& sha, const std::optional<QByteArray>& bytes);
    void setLimits(Limits limits);

private:
    struct Profile {
        std::map<QString, Item> items;
        std::map<QString, QByteArray> blobs;
        std::int64_t seq = 0;

        std::int64_t write(const QString& address, Item item);
    };

    void addItemRoutes();
    void addBlobRoutes();
    Profile& profileOf(const Request& request);
    Response list(const Request& request);
    Response batch(const Request& request);
    Response remove(const Request& request);
    Response putBlob(const Request& request);
    /// The outcome in the form of a batch result.
    nlohmann::json store(Profile& profile, const QString& address, const nlohmann::json& change) const;

    WebServer& server_;
    AccountRoutes& accounts_;
    std::map<QString, Profile> profiles_;
    Limits limits_;
};

} // namespace zv::standin
