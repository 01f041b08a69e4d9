#pragma once

#include "session/account/account_hub.h"
#include "ui/kit/account/account_strings.h"
#include "ui/kit/design/view.h"

namespace zv {

/// Lays a banner over `host`, centred `top` points below its upper edge, for as long as the service has ended the
/// account's session or blocked the account. `host` owns it; the hub must outlive both.
QWidget* zvSessionBanner(QWidget* host, ZVAccountHub& hub, Live<ZVAccountStrings> strings, int top);

} // namespace zv
