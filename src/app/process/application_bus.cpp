#include "app/process/application_bus.h"

namespace zv {

ApplicationBus::ApplicationBus(const QString& identifier, OnOpen onOpen, std::function<void()> onActivate,
                               std::optional<QDBusConnection> bus)
    : bus_(bus ? *bus : QDBusConnection::sessionBus()),
      identifier_(identifier),
      onOpen_(std::move(onOpen)),
      onActivate_(std::move(onActivate)) {
    if (!bus_.isConnected() || identifier_.isEmpty()) return;
    new ApplicationAdaptor(this);
    // The object first, so that a call that waited for the name finds it.
    if (!bus_.registerObject(pathOf(identifier_), this, QDBusConnection::ExportAdaptors)) return;
    serves_ = bus_.registerService(identifier_);
    if (!serves_) bus_.unregisterObject(pathOf(identifier_));
}

ApplicationBus::~ApplicationBus() {
    if (!serves_) return;
    bus_.unregisterService(identifier_);
    bus_.unregisterObject(pathOf(identifier_));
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
