#pragma once

/// The desktop's notification server, org.freedesktop.Notifications, on a connection of its own to a bus
/// that the test made. It records what is posted and closed, and presses actions as a user would.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

namespace zv::test {

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Posted {
        uint id;
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit NotificationServer(const std::string& busAddress);
    ~NotificationServer() override;

    std::vector<Posted> posted;
    std::vector<uint> closed;

    /// Sends ActionInvoked, as a click on the action `key` of notification `id` does.
    void press(uint id, const QString& key);

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    Q_SCRIPTABLE void CloseNotification(uint id);

private:
    QString name_;
    QDBusConnection bus_;
};

} // namespace zv::test
