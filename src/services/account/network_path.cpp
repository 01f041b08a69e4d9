#include "services/account/network_path.h"

#include <QStringList>

namespace zv::ZVNetworkPath {
namespace {

QString nameOf(os::InterfaceKind kind) {
    switch (kind) {
    case os::InterfaceKind::loopback: return "loopback";
    case os::InterfaceKind::wired: return "wired";
    case os::InterfaceKind::wifi: return "wifi";
    case os::InterfaceKind::cellular: return "cellular";
    case os::InterfaceKind::other: break;
    }
    return "other";
}

} // namespace

QString fingerprintOf(const os::NetworkPath& path) {
    QStringList interfaces;
    for (const auto& interface : path.interfaces)
        interfaces << nameOf(interface.kind) + '/' + QString::fromStdString(interface.name);
    QStringList gateways;
    for (const auto& gateway : path.gateways) gateways << QString::fromStdString(gateway);
    interfaces.sort();
    gateways.sort();
    return (path.usable ? "satisfied|" : "unsatisfied|") + interfaces.join(',') + '|' + gateways.join(',');
}

QString fingerprint() {
    return fingerprintOf(os::currentNetworkPath());
}

} // namespace zv::ZVNetworkPath
