#pragma once

/// What pairing needs to know of the local network.

#include "runtime/json.h"

#include <vector>

class QTcpSocket;

namespace zv {

/// One address of one of this computer's interfaces.
struct CamIface {
    QString name;
    QString address; ///< numeric, without a scope
    bool ipv6 = false;
    bool vpn = false;
    bool linkLocal = false;

    /// Whether a phone on the same network is likely to reach it.
    [[nodiscard]] bool qrCandidate() const;

    bool operator==(const CamIface&) const = default;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(CamIface, name, address, ipv6, vpn, linkLocal)
};

namespace CamNet {

inline constexpr const char* serviceType = "_vantrell-cam._tcp";
inline constexpr std::uint16_t preferredPort = 47378;
inline constexpr double connectionTimeoutSeconds = 10;

/// The addresses of the interfaces that are up, loopback left out.
[[nodiscard]] std::vector<CamIface> interfaces();
/// The IPv4 addresses for a pairing code, best first.
[[nodiscard]] QStringList qrHosts(std::vector<CamIface> interfaces, int max);

/// The name under which the host with this fingerprint advertises itself.
[[nodiscard]] QString serviceName(const QByteArray& fingerprint);

[[nodiscard]] bool isVPN(const QString& interfaceName);
[[nodiscard]] bool isPeerToPeer(const QString& interfaceName);

/// Sets a connected socket up as both ends use it.
void applyTcpParameters(QTcpSocket& socket);

} // namespace CamNet

enum class CamWaitVerdict { keepWaiting, denied };

/// A failure of a connection or of service discovery.
struct CamNetFailure {
    enum class PathReason { notAvailable, cellularDenied, wifiDenied, localNetworkDenied, vpnInactive, other };

    QString text;
    std::optional<std::int32_t> dnsCode;
    std::optional<PathReason> pathUnsatisfiedReason;

    [[nodiscard]] static CamNetFailure of(const QTcpSocket& socket);
};

/// Tells a system that forbids the local network from a network that is merely slow or absent.
namespace CamDenial {

inline constexpr std::int32_t deniedByPolicy = -65570;

[[nodiscard]] CamWaitVerdict verdict(const CamNetFailure& failure);
[[nodiscard]] QString describe(const CamNetFailure& failure);

} // namespace CamDenial

} // namespace zv
