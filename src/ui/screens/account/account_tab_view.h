#pragma once

#include "session/account/account_hub.h"
#include "ui/kit/account/account_strings.h"
#include "ui/kit/design/view.h"

#include <functional>

namespace zv {

/// The account page of the settings, without margins of its own. The hub must outlive it.
class ZVAccountTabView : public View {
public:
    using Now = std::function<double()>;

    /// Without `now`, the time is the system's.
    ZVAccountTabView(ZVAccountHub& hub, Live<ZVAccountStrings> strings, Now now = {}, bool showsName = true,
                     QWidget* parent = nullptr);
};

/// "Synced 5 min ago", and the like.
[[nodiscard]] QString syncLineText(const ZVAccountHub::SyncLine& line, double now, const ZVAccountStrings& strings);

} // namespace zv
