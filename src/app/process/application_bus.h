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

/// Serves the interface under each of the application's names for as long as it lives. Without a session bus, or
/// when another instance holds a name, it is not served, and links still come by the instance socket.
class ApplicationBus : public QObject {
    Q_OBJECT

public:
    using OnOpen = std::function<void(const QStringList& links)>;

    /// `identifiers` are the application's names, each also naming one of its desktop entries.
    ApplicationBus(const QStringList& identifiers, OnOpen onOpen, std::function<void()> onActivate,
                   std::optional<QDBusConnection> bus = std::nullopt);
    ~ApplicationBus() override;
    ApplicationBus(const ApplicationBus&) = delete;
    ApplicationBus& operator=(const ApplicationBus&) = delete;

    /// The names that it holds.
    [[nodiscard]] const QStringList& served() const { return served_; }
    /// The object path of an identifier: "/" and its dots as slashes.
    [[nodiscard]] static QString pathOf(const QString& identifier);
    /// The name of the desktop entry that takes the browser's return from a sign-in, without ".desktop".
    [[nodiscard]] static QString signInName(const QString& identifier) { return identifier + ".SignIn"; }

private:
    friend class ApplicationAdaptor;

    QDBusConnection bus_;
    OnOpen onOpen_;
    std::function<void()> onActivate_;
    QStringList served_;
};

/// The interface itself, as the bus sees it.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    /// On `object`, which the bus exports.
    ApplicationAdaptor(QObject* object, ApplicationBus* owner) : QDBusAbstractAdaptor(object), owner_(owner) {}

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    ApplicationBus* owner_;
};

} // namespace zv
