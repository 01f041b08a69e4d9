#pragma once

/// The desktop's tray, as a StatusNotifierWatcher with a host on a bus that the test made: applications register
/// their items with it, and the test reads an item's menu through the dbusmenu interface and clicks its entries
/// as a tray would. Start it before the application, which looks for a tray once.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace zv::test {

class StatusNotifierHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    struct Entry {
        int id = 0;
        QString label;
        bool enabled = true;
        bool separator = false;
        bool hasIcon = false;
    };

    explicit StatusNotifierHost(const std::string& busAddress);
    ~StatusNotifierHost() override;

    /// The bus names of the registered items, oldest first.
    [[nodiscard]] QStringList registeredItems() const { return items_; }
    [[nodiscard]] static bool hostRegistered() { return true; }
    [[nodiscard]] static int protocolVersion() { return 0; }

    /// The top level of the item's menu, as the host would show it; none when it cannot be read.
    [[nodiscard]] std::optional<std::vector<Entry>> menuOf(const QString& item);
    /// A click on an entry of the item's menu.
    void click(const QString& item, int entry);
    /// A click on the item's icon.
    void activate(const QString& item);

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

private:
    [[nodiscard]] std::optional<QString> menuPath(const QString& item);

    QString name_;
    QDBusConnection bus_;
    QStringList items_;
};

} // namespace zv::test
