#include "app/process/application_bus.h"

namespace zv {

ApplicationBus::ApplicationBus(const QStringList& identifiers, OnOpen onOpen, std::function<void()> onActivate,
                               std::optional<QDBusConnection> bus)
    : bus_(bus ? *bus : QDBusConnection::sessionBus()), onOpen_(std::move(onOpen)), onActivate_(std::move(onActivate)) {
    if (!bus_.isConnected()) return;
    for (const QString& identifier : identifiers) {
        if (identifier.isEmpty()) continue;
        auto* object = new QObject(this);
        new ApplicationAdaptor(object, this);
        // The object first, so that a call that waited for the name finds it.
        if (!bus_.registerObject(pathOf(identifier), object, QDBusConnection::ExportAdaptors)) continue;
        if (bus_.registerService(identifier)) {
            served_ << identifier;
        } else {
            bus_.unregisterObject(pathOf(identifier));
        }
    }
}

ApplicationBus::~ApplicationBus() {
    for (const QString& identifier : served_) {
        bus_.unregisterService(identifier);
        bus_.unregisterObject(pathOf(identifier));
    }
}

QString ApplicationBus::pathOf(const QString& identifier) {
    return '/' + QString(identifier).replace('.', '/').replace('-', '_');
}

void ApplicationAdaptor::Activate(const QVariantMap&) {
    owner_->onActivate_();
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) {
    owner_->onOpen_(uris);
}

void ApplicationAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    // The entry names no actions.
    owner_->onActivate_();
}

} // namespace zv
