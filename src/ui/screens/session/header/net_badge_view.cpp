#include "ui/screens/session/header/net_badge_view.h"

#include "session/model/session_model.h"
#include "ui/kit/design/layout.h"

namespace zv {

NetBadgeView::NetBadgeView(SessionModel& model, const SessionTexts& t, QWidget* parent)
    : ZVNetBadgeButton(
          t.liveLang(), [&model] { return model.showNetBadge(); },
          // No desktop here has a page of settings for sharing with nearby devices; the pop-over's own offer stands in.
          {}, [&model] { model.netPopoverOpened(); }, [&model] { model.awdl()->turnOffThisSession(); },
          [&model] { return model.awdl()->offerButton(); }, parent) {
    shownWhen([&model] { return model.showNetBadge(); }, this);
}

} // namespace zv
