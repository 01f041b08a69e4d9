#pragma once

#include "ui/kit/link/net_badge.h"
#include "ui/screens/session/session_texts.h"

#include <QUrl>

#include <functional>

namespace zv {

namespace NetBadgeActions {
/// At first, hands the address to the desktop.
extern std::function<void(const QUrl&)> open;
/// Opens the system's settings for the services that share the Wi-Fi radio.
void openSettings();
} // namespace NetBadgeActions

/// The warning on the header's link status. It shows while the model asks for it.
class NetBadgeView : public ZVNetBadgeButton {
public:
    NetBadgeView(SessionModel& model, const SessionTexts& t, QWidget* parent = nullptr);
};

} // namespace zv
