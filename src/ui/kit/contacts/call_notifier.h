#pragma once

/// The surfaces outside the windows: the tray menu of recent contacts, and a desktop notification with
/// Accept and Decline for a call that rings while the application is in the background. Main thread.

#include "ui/kit/contacts/contacts_models.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMenu;

namespace zv {

namespace ZVContactsDock {

/// The recent contacts, each calling when chosen while online, then the new-session entry when there is one.
[[nodiscard]] std::unique_ptr<QMenu> menu(const ZVDockMenuModel& model, std::function<void(const QString&)> call,
                                          std::function<void()> newSession);
/// The 16-point round avatar of a menu entry, with its presence dot.
[[nodiscard]] QPixmap avatar(const ZVDockMenuModel::Item& item, double devicePixelRatio = 2);

} // namespace ZVContactsDock

/// Posts one notification for the banner's call while the application is not active, removes it when that
/// call stops being the banner's, and hands the user's answer back.
class ZVCallNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr const char* category = "vantrell.call.incoming";

    /// On the session bus, or on `bus` when given.
    ZVCallNotifier(ZVContactsText text, std::function<void(const QString& callID)> onAccept,
                   std::function<void(const QString& callID)> onDecline,
                   std::optional<QDBusConnection> bus = std::nullopt);
    ~ZVCallNotifier() override;

    void sync(const std::optional<ZVIncomingBannerModel>& banner, bool appActive);

    /// The calls whose notification was posted and not yet removed.
    [[nodiscard]] std::vector<QString> shown() const;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);

private:
    void post(const ZVIncomingBannerModel& banner);
    void remove(const QString& callID);

    ZVContactsText text_;
    std::function<void(const QString&)> onAccept_;
    std::function<void(const QString&)> onDecline_;
    QDBusConnection bus_;
    /// Call id to the server's notification id, which is 0 until the server has answered.
    std::map<QString, uint> shown_;
};

} // namespace zv
