#pragma once

#include "ui/kit/controls/notices.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

/// Offers to switch to another invite, or says why that has to wait.
class InviteBar : public ZVWarnBar {
public:
    InviteBar(const Live<std::optional<InviteOffer>>& offer, const SessionTexts& t, QWidget* parent = nullptr);
};

/// Why a link that arrived during the session was not taken, until it is dismissed.
class RefusedLinkBar : public ZVWarnBar {
public:
    RefusedLinkBar(const Live<std::optional<LinkRefusal>>& refusal, const SessionTexts& t, QWidget* parent = nullptr);
};

} // namespace zv
