#include "support/notifications/status_notifier_host.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>

namespace zv::test {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

QString connectionName(const void* host) {
    return "status-notifier-host-" + QString::number(reinterpret_cast<quintptr>(host));
}

/// An item registers by its bus name, or by its object path on the connection that calls.
QString serviceOf(const QString& registered, const QDBusMessage& message) {
    return registered.startsWith('/') ? message.service() : registered;
}

/// One node of a layout, "(ia{sv}av)", whose children are themselves variants of nodes.
StatusNotifierHost::Entry readEntry(const QDBusArgument& node, std::vector<StatusNotifierHost::Entry>* children) {
    StatusNotifierHost::Entry entry;
    QVariantMap properties;
    node.beginStructure();
    node >> entry.id >> properties;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        if (children) children->push_back(readEntry(child.variant().value<QDBusArgument>(), nullptr));
    }
    node.endArray();
    node.endStructure();
    entry.label = properties.value("label").toString();
    entry.enabled = properties.value("enabled", true).toBool();
    entry.separator = properties.value("type").toString() == "separator";
    entry.hasIcon = properties.contains("icon-data") || properties.contains("icon-name");
    return entry;
}

} // namespace

StatusNotifierHost::StatusNotifierHost(const std::string& busAddress)
    : name_(connectionName(this)), bus_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), name_)) {
    bus_.registerObject("/StatusNotifierWatcher", this,
                        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties);
    bus_.registerService(kWatcher);
}

StatusNotifierHost::~StatusNotifierHost() {
    QDBusConnection::disconnectFromBus(name_);
}

void StatusNotifierHost::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    items_ << serviceOf(service, message);
}

void StatusNotifierHost::RegisterStatusNotifierHost(const QString&) {}

std::optional<QString> StatusNotifierHost::menuPath(const QString& item) {
    const QDBusMessage reply =
        bus_.call(QDBusMessage::createMethodCall(item, kItemPath, "org.freedesktop.DBus.Properties", "Get")
                  << QString(kItemInterface) << QString("Menu"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QVariant menu = reply.arguments().at(0).value<QDBusVariant>().variant();
    const QString path = menu.value<QDBusObjectPath>().path();
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

std::optional<std::vector<StatusNotifierHost::Entry>> StatusNotifierHost::menuOf(const QString& item) {
    const std::optional<QString> path = menuPath(item);
    if (!path) return std::nullopt;
    // As a tray does before it opens the menu.
    bus_.call(QDBusMessage::createMethodCall(item, *path, kMenuInterface, "AboutToShow") << 0);
    const QDBusMessage reply =
        bus_.call(QDBusMessage::createMethodCall(item, *path, kMenuInterface, "GetLayout") << 0 << -1 << QStringList());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return std::nullopt;
    std::vector<Entry> entries;
    static_cast<void>(readEntry(reply.arguments().at(1).value<QDBusArgument>(), &entries));
    return entries;
}

void StatusNotifierHost::click(const QString& item, int entry) {
    const std::optional<QString> path = menuPath(item);
    if (!path) return;
    bus_.call(QDBusMessage::createMethodCall(item, *path, kMenuInterface, "Event")
              << entry << QString("clicked") << QVariant::fromValue(QDBusVariant(0))
              << static_cast<uint>(QDateTime::currentSecsSinceEpoch()));
}

void StatusNotifierHost::activate(const QString& item) {
    bus_.call(QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, "Activate") << 0 << 0);
}

} // namespace zv::test
