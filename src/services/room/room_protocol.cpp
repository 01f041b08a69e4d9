#include "services/room/room_protocol.h"

#include "runtime/numbers.h"
#include "services/room/room_invite.h"

#include <QUuid>

#include <algorithm>

namespace zv {
namespace {

constexpr qsizetype kMaxDeviceBytes = 64;

} // namespace

ZVRoomProtocol::ZVRoomProtocol(UserDefaults& defaults, const AppInfo& app)
    : build_(buildNumber(app.build())), device_(defaults.text(deviceKey).value_or(QString())) {
    if (validDevice(device_)) return;
    device_ = QUuid::createUuid().toString(QUuid::Id128);
    defaults.set(deviceKey, device_);
}

void ZVRoomProtocol::stamp(HttpRequest& request, bool updating) const {
    request.headers.set(protoHeader, QByteArray::number(current));
    if (build_ > 0) request.headers.set(buildHeader, QByteArray::number(build_));
    request.headers.set(deviceHeader, device_.toLatin1());
    if (updating) request.headers.set(updatingHeader, "1");
}

std::int64_t ZVRoomProtocol::buildNumber(const std::optional<QString>& version) {
    return std::max<std::int64_t>(0, parseInteger(version.value_or(QString())).value_or(0));
}

bool ZVRoomProtocol::validDevice(const QString& device) {
    return !device.isEmpty() && device.size() <= kMaxDeviceBytes && isTokenText(device);
}

} // namespace zv
