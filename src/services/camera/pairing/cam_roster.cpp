#include "services/camera/pairing/cam_roster.h"

namespace zv {

using Kind = CamRosterEvent::Kind;

QStringList CamRoster::cameras(const QString& person) const {
    const auto found = cams_.find(person);
    return found == cams_.end() ? QStringList() : found->second;
}

std::optional<QString> CamRoster::active(const QString& person) const {
    const auto found = activeCam_.find(person);
    if (found == activeCam_.end()) return std::nullopt;
    return found->second;
}

std::optional<CamRole> CamRoster::role(const QString& camera, const QString& person) const {
    if (!cameras(person).contains(camera)) return std::nullopt;
    return active(person) == camera ? CamRole::active : CamRole::standby;
}

CamRoster::Events CamRoster::connect(const QString& camera, const QString& person) {
    Events events;
    if (!role(camera, person)) {
        cams_[person] << camera;
        events.push_back({Kind::connected, person, camera});
    }
    setActive(camera, person, events);
    return events;
}

CamRoster::Events CamRoster::disconnect(const QString& camera, const QString& person) {
    const auto before = role(camera, person);
    if (!before) return {};
    cams_[person].removeOne(camera);
    if (cams_[person].isEmpty()) cams_.erase(person);

    Events events{{Kind::disconnected, person, camera}};
    if (before == CamRole::active) {
        activeCam_.erase(person);
        events.push_back({Kind::noActive, person});
    }
    return events;
}

CamRoster::Events CamRoster::activate(const QString& camera, const QString& person) {
    Events events;
    if (role(camera, person)) setActive(camera, person, events);
    return events;
}

void CamRoster::setActive(const QString& camera, const QString& person, Events& events) {
    const auto previous = active(person);
    if (previous == camera) return;
    if (previous) events.push_back({Kind::standby, person, *previous});
    activeCam_[person] = camera;
    events.push_back({Kind::active, person, camera});
}

} // namespace zv
