#include "services/camera/pairing/cam_net.h"

#include "os/network.h"
#include "runtime/encoding.h"
#include "services/camera/pairing/cam_code.h"
#include "services/camera/pairing/cam_crypto.h"
#include "services/camera/pairing/cam_labels.h"

#include <QTcpSocket>
#include <algorithm>

namespace zv {
namespace {

using PathReason = CamNetFailure::PathReason;

bool startsWithAny(const QString& text, std::initializer_list<const char*> prefixes) {
    return std::ranges::any_of(prefixes, [&](const char* prefix) { return text.startsWith(prefix); });
}

bool isContainerNetwork(const QString& name) {
    return startsWithAny(name, {"docker", "br-", "veth", "virbr", "lxcbr", "lxdbr", "podman", "cni"});
}

/// Lower is better.
int priorityOf(const QString& name) {
    if (name == "en0") return 0;
    return startsWithAny(name, {"en", "eth", "wl"}) ? 1 : 5;
}

const char* wordFor(PathReason reason) {
    switch (reason) {
    case PathReason::notAvailable: return "none";
    case PathReason::cellularDenied: return "cellular denied";
    case PathReason::wifiDenied: return "wifi denied";
    case PathReason::localNetworkDenied: return "local network denied";
    case PathReason::vpnInactive: return "vpn inactive";
    case PathReason::other: break;
    }
    return "other";
}

} // namespace

bool CamIface::qrCandidate() const {
    return !vpn && !linkLocal && !CamNet::isPeerToPeer(name) && !name.startsWith("lo") && !isContainerNetwork(name);
}

std::vector<CamIface> CamNet::interfaces() {
    std::vector<CamIface> entries;
    for (const os::NetworkInterface& interface : os::networkInterfaces()) {
        if (!interface.up || interface.kind == os::InterfaceKind::loopback) continue;
        const QString name = fromUtf8(interface.name);
        for (const std::string& numeric : interface.addresses) {
            const QString address = fromUtf8(numeric);
            entries.push_back(
                {name, address, address.contains(':'), isVPN(name), startsWithAny(address, {"fe80:", "169.254."})});
        }
    }
    return entries;
}

QStringList CamNet::qrHosts(std::vector<CamIface> interfaces, int max) {
    std::erase_if(interfaces, [](const CamIface& entry) { return entry.ipv6 || !entry.qrCandidate(); });
    std::ranges::stable_sort(interfaces, {},
                             [](const CamIface& entry) { return std::pair(priorityOf(entry.name), entry.name); });
    QStringList hosts;
    for (const CamIface& entry : interfaces) hosts << entry.address;
    hosts.removeDuplicates();
    return hosts.mid(0, std::clamp(max, 0, CamCode::maxHosts));
}

QString CamNet::serviceName(const QByteArray& fingerprint) {
    constexpr int kDigestBytesUsed = 6;
    return "vt-" + toHex(CamKeySchedule::digest(CamKeySchedule::labelled(CamLabels::serviceName, fingerprint))
                             .left(kDigestBytesUsed));
}

bool CamNet::isVPN(const QString& name) {
    return startsWithAny(name, {"utun", "ipsec", "ppp", "tun", "tap", "wg", "gif", "stf"});
}

bool CamNet::isPeerToPeer(const QString& name) {
    return startsWithAny(name, {"awdl", "llw"});
}

void CamNet::applyTcpParameters(QTcpSocket& socket) {
    constexpr qint64 kLargestRead = 65'536;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.setReadBufferSize(kLargestRead);
}

CamNetFailure CamNetFailure::of(const QTcpSocket& socket) {
    CamNetFailure failure{socket.errorString()};
    if (socket.error() == QAbstractSocket::SocketAccessError)
        failure.pathUnsatisfiedReason = PathReason::localNetworkDenied;
    return failure;
}

CamWaitVerdict CamDenial::verdict(const CamNetFailure& failure) {
    const bool denied =
        failure.dnsCode == deniedByPolicy || failure.pathUnsatisfiedReason == PathReason::localNetworkDenied;
    return denied ? CamWaitVerdict::denied : CamWaitVerdict::keepWaiting;
}

QString CamDenial::describe(const CamNetFailure& failure) {
    if (!failure.pathUnsatisfiedReason) return failure.text;
    return failure.text + "; path unsatisfied reason=" + wordFor(*failure.pathUnsatisfiedReason);
}

} // namespace zv
