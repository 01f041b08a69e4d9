#pragma once

#include "os/crypto.h"
#include "runtime/json_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

/// The signed list of the service's nodes, and the checks that it must pass before it is trusted.
namespace zv {

/// One site of the service.
struct BootstrapNode {
    QString name;
    QString region;
    QString hub;   ///< Base URL of the signalling hub.
    QString relay; ///< host:port
    std::optional<QString> turn;
    std::int64_t priority = 0; ///< Lower is preferred.

    /// Whether the node sits on a Russian network.
    [[nodiscard]] bool isRU() const;
    /// Lower priority first, then by name.
    [[nodiscard]] bool precedes(const BootstrapNode& other) const;

    bool operator==(const BootstrapNode&) const = default;
};

struct BootstrapList {
    std::int64_t v = 1;
    std::int64_t seq = 0;     ///< Never lower in a newer list.
    std::int64_t issued = 0;  ///< Seconds since 1970.
    std::int64_t expires = 0; ///< Seconds since 1970.
    std::vector<BootstrapNode> nodes;

    [[nodiscard]] std::optional<BootstrapNode> preferred() const;
    /// The lower-cased host of every node's hub, in list order.
    [[nodiscard]] QStringList roomHosts() const;

    [[nodiscard]] static BootstrapList decode(JsonRecord record);
    [[nodiscard]] Json json() const;

    bool operator==(const BootstrapList&) const = default;
};

/// Why a list is refused.
struct BootstrapError : std::exception {
    enum class Kind { node, tooBig, envelope, version, signature, payload, expired, future, life, empty, rollback };

    BootstrapError(Kind kind, QString name = {}) : kind(kind), name(std::move(name)) {}
    [[nodiscard]] const char* what() const noexcept override { return "the node list was refused"; }
    bool operator==(const BootstrapError& other) const { return kind == other.kind && name == other.name; }

    Kind kind;
    QString name; ///< For `node`: the one at fault.
};

namespace Bootstrap {

constexpr qsizetype kMaxEnvelopeBytes = 65536;
/// Seconds after its expiry for which a cached list still serves.
constexpr std::int64_t cacheGrace = 2592000;

// From the service profile.
[[nodiscard]] QStringList trustedKeys();
[[nodiscard]] std::vector<QUrl> endpoints();
[[nodiscard]] QString fallbackHub();
[[nodiscard]] QString fallbackRelay();
[[nodiscard]] QStringList ruAliasHosts();

/// The Ed25519 public keys among base64 texts; the others are skipped.
[[nodiscard]] std::vector<os::Key> keys(const QStringList& texts);

/// Opens a signed envelope, or throws `BootstrapError`. `now` is in seconds since 1970; without it,
/// an expired or a future list passes.
[[nodiscard]] BootstrapList verify(const QByteArray& envelope, const std::vector<os::Key>& keys,
                                   std::optional<double> now);

/// The sanity checks of `verify` alone.
void check(const BootstrapList& list, std::optional<double> now);

} // namespace Bootstrap
} // namespace zv
