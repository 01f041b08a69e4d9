#pragma once

#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zv {

/// Only the active camera captures.
enum class CamRole : std::uint8_t { standby = 0, active = 1 };

struct CamRosterEvent {
    enum class Kind { connected, active, standby, disconnected, noActive };

    Kind kind;
    QString person;
    QString camera; ///< empty for `noActive`

    bool operator==(const CamRosterEvent&) const = default;
};

/// Each person's connected cameras, and which of them is the active one. A camera that connects takes over;
/// when the active one leaves, no other is promoted.
class CamRoster {
public:
    using Events = std::vector<CamRosterEvent>;

    /// In the order in which they connected.
    [[nodiscard]] QStringList cameras(const QString& person) const;
    [[nodiscard]] std::optional<QString> active(const QString& person) const;
    [[nodiscard]] std::optional<CamRole> role(const QString& camera, const QString& person) const;

    Events connect(const QString& camera, const QString& person);
    Events disconnect(const QString& camera, const QString& person);
    Events activate(const QString& camera, const QString& person);

private:
    void setActive(const QString& camera, const QString& person, Events& events);

    std::map<QString, QStringList> cams_;
    std::map<QString, QString> activeCam_;
};

} // namespace zv
