#include "services/account/device_identity.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>
#include <QVersionNumber>

namespace zv {
namespace {

constexpr const char* kDeviceIdKey = "device.id";

bool isUuid(const QString& text) {
    static const QRegularExpression form(R"(\A[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}\z)");
    return form.match(text).hasMatch();
}

QString systemText() {
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::kernelVersion());
    const QString text = QString("Linux %1.%2").arg(version.majorVersion()).arg(version.minorVersion());
    return version.microVersion() > 0 ? text + '.' + QString::number(version.microVersion()) : text;
}

} // namespace

QString ZVDeviceIdentity::defaultName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? "Linux" : name;
}

QString ZVDeviceIdentity::defaultVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? "0" : version;
}

ZVDeviceIdentity::ZVDeviceIdentity(std::shared_ptr<ZVSecureStore> store, ZVAppKind app, Provider name,
                                   Provider appVersion)
    : store_(std::move(store)), app_(app), nameProvider_(std::move(name)), versionProvider_(std::move(appVersion)) {}

QString ZVDeviceIdentity::deviceID() {
    const std::scoped_lock guard(lock_);
    QString stored = QString::fromLatin1(store_->read(kDeviceIdKey).value_or(QByteArray()));
    if (isUuid(stored)) return stored;

    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store_->write(kDeviceIdKey, made.toUtf8());
    return made;
}

ZVDeviceInfo ZVDeviceIdentity::info() {
    return {deviceID(), nameProvider_(), rawValue(app_), versionProvider_(), systemText()};
}

} // namespace zv
