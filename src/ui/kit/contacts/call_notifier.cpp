#include "ui/kit/contacts/call_notifier.h"

#include "ui/kit/contacts/contacts_style.h"
#include "ui/kit/design/font.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace zv {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr uchar kCriticalUrgency = 2; // Rings through "do not disturb", as a call should.

} // namespace

namespace ZVContactsDock {

QPixmap avatar(const ZVDockMenuModel::Item& item, double devicePixelRatio) {
    const int side = 16;
    QPixmap picture(QSize(side, side) * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CX::gradient(item.palette, circle));
    painter.drawEllipse(circle);
    painter.setFont(Font{8, QFont::DemiBold});
    painter.setPen(CX::cream.color());
    painter.drawText(circle, Qt::AlignCenter, item.initial);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ZVRGB(rgb(item.dot)).color());
    painter.drawEllipse(QRectF(11, 11, 5, 5)); // The bottom-right corner, in y-down points.
    return picture;
}

std::unique_ptr<QMenu> menu(const ZVDockMenuModel& model, std::function<void(const QString&)> call,
                            std::function<void()> newSession) {
    auto built = std::make_unique<QMenu>();
    if (!model.recents.empty()) {
        built->addAction(model.title)->setEnabled(false);
        for (const auto& item : model.recents) {
            QAction* entry = built->addAction(QIcon(avatar(item)), item.name);
            // Names come from other people: never read as mnemonics or markup.
            entry->setText(QString(item.name).replace('&', "&&"));
            entry->setEnabled(item.dot == ZVPresenceDot::online);
            QObject::connect(entry, &QAction::triggered, [call, id = item.id] { call(id); });
        }
        built->addSeparator();
    }
    if (model.newSession) {
        QAction* entry = built->addAction(*model.newSession);
        QObject::connect(entry, &QAction::triggered, [newSession] { newSession(); });
    }
    return built;
}

} // namespace ZVContactsDock

ZVCallNotifier::ZVCallNotifier(ZVContactsText text, std::function<void(const QString&)> onAccept,
                               std::function<void(const QString&)> onDecline, std::optional<QDBusConnection> bus)
    : text_(text),
      onAccept_(std::move(onAccept)),
      onDecline_(std::move(onDecline)),
      bus_(bus ? *bus : QDBusConnection::sessionBus()) {
    bus_.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
}

ZVCallNotifier::~ZVCallNotifier() {
    bus_.disconnect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
}

std::vector<QString> ZVCallNotifier::shown() const {
    std::vector<QString> ids;
    ids.reserve(shown_.size());
    for (const auto& [callID, id] : shown_) ids.push_back(callID);
    return ids;
}

void ZVCallNotifier::sync(const std::optional<ZVIncomingBannerModel>& banner, bool appActive) {
    std::vector<QString> stale;
    for (const auto& [callID, id] : shown_) {
        if (!banner || banner->callID != callID) stale.push_back(callID);
    }
    for (const QString& callID : stale) remove(callID);
    if (banner && !appActive && !shown_.contains(banner->callID)) post(*banner);
}

void ZVCallNotifier::post(const ZVIncomingBannerModel& banner) {
    shown_[banner.callID] = 0;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    const QStringList actions = {"decline", text_(ZVContactsKey::decline), "accept", text_(ZVContactsKey::accept)};
    const QVariantMap hints = {
        {"category", QString(category)}, {"urgency", QVariant::fromValue(kCriticalUrgency)}, {"resident", true}};
    notify << QString("Vantrell Doveda") << uint(0) << QString() << banner.name << banner.notificationSub << actions
           << hints << int(0);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, callID = banner.callID](auto* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        const auto entry = shown_.find(callID);
        if (reply.isError()) return; // Without a notification server the call still rings in the window.
        if (entry == shown_.end()) {
            // The call stopped ringing before the server answered.
            bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification")
                           << reply.value());
            return;
        }
        entry->second = reply.value();
    });
}

void ZVCallNotifier::remove(const QString& callID) {
    const auto entry = shown_.find(callID);
    if (entry == shown_.end()) return;
    const uint id = entry->second;
    shown_.erase(entry);
    if (id != 0) {
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification") << id);
    }
}

void ZVCallNotifier::actionInvoked(uint id, const QString& action) {
    for (const auto& [callID, shownID] : shown_) {
        if (shownID != id || id == 0) continue;
        const QString call = callID;
        if (action == "accept") return onAccept_(call);
        if (action == "decline") return onDecline_(call);
        return; // A click on the notification itself answers nothing.
    }
}

} // namespace zv
