#pragma once

#include "ui/kit/link/net_badge.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

/// The warning on the header's link status. It shows while the model asks for it.
class NetBadgeView : public ZVNetBadgeButton {
public:
    NetBadgeView(SessionModel& model, const SessionTexts& t, QWidget* parent = nullptr);
};

} // namespace zv
