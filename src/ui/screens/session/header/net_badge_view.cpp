#include "ui/screens/session/header/net_badge_view.h"

#include "session/backend/net_services.h"
#include "session/model/session_model.h"
#include "ui/kit/design/layout.h"

#include <QDesktopServices>

namespace zv {

std::function<void(const QUrl&)> NetBadgeActions::open = QDesktopServices::openUrl;

void NetBadgeActions::openSettings() {
    open(QUrl(NetServices::settingsURL));
}

NetBadgeView::NetBadgeView(SessionModel& model, const SessionTexts& t, QWidget* parent)
    : ZVNetBadgeButton(
          t.liveLang(), [&model] { return model.showNetBadge(); }, NetBadgeActions::openSettings,
          [&model] { model.netPopoverOpened(); }, [&model] { model.awdl()->turnOffThisSession(); },
          [&model] { return model.awdl()->offerButton(); }, parent) {
    shownWhen([&model] { return model.showNetBadge(); }, this);
}

} // namespace zv
