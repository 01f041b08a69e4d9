#include "support/notifications/notification_server.h"

#include <QDBusMessage>

namespace zv::test {
namespace {

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

QString connectionName(const void* server) {
    return "notification-server-" + QString::number(reinterpret_cast<quintptr>(server));
}

} // namespace

NotificationServer::NotificationServer(const std::string& busAddress)
    : name_(connectionName(this)), bus_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), name_)) {
    bus_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots);
    bus_.registerService(kInterface);
}

NotificationServer::~NotificationServer() {
    QDBusConnection::disconnectFromBus(name_);
}

void NotificationServer::press(uint id, const QString& key) {
    bus_.send(QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked") << id << key);
}

uint NotificationServer::Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints, int) {
    posted.push_back({static_cast<uint>(posted.size() + 1), summary, body, actions, hints});
    return posted.back().id;
}

void NotificationServer::CloseNotification(uint id) {
    closed.push_back(id);
}

} // namespace zv::test
