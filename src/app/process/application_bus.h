#pragma once

/// The desktop's way to hand links to the application: the session bus's `org.freedesktop.Application`. A desktop
/// entry that is `DBusActivatable` opens a link by calling `Open` on the application's name, and the bus starts the
/// program when none runs, with nothing of the link on its command line.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zv {

/// Serves the interface under the application's name for as long as it lives. Without a session bus, or when
/// another instance holds the name, there is none, and links still come by the instance socket.
class ApplicationBus : public QObject {
    Q_OBJECT

public:
    using OnOpen = std::function<void(const QStringList& links)>;

    /// `identifier` is the application's, which also names its desktop entry.
    ApplicationBus(const QString& identifier, OnOpen onOpen, std::function<void()> onActivate,
                   std::optional<QDBusConnection> bus = std::nullopt);
    ~ApplicationBus() override;
    ApplicationBus(const ApplicationBus&) = delete;
    ApplicationBus& operator=(const ApplicationBus&) = delete;

    [[nodiscard]] bool serves() const { return serves_; }
    /// The object path of an identifier: "/" and its dots as slashes.
    [[nodiscard]] static QString pathOf(const QString& identifier);

private:
    friend class ApplicationAdaptor;

    QDBusConnection bus_;
    QString identifier_;
    OnOpen onOpen_;
    std::function<void()> onActivate_;
    bool serves_ = false;
};

/// The interface itself, as the bus sees it.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(ApplicationBus* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    ApplicationBus* owner_;
};

} // namespace zv
