#pragma once

// Help cards. Any view can be marked with a title and a text. While `zvQuickHelpOn` is set, resting the
// pointer on it shows its card; the nearest host above it draws that, never more than one at a time.

#include "runtime/clock.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/layout.h"

namespace zv {

namespace ZVQuickHelp {
inline constexpr double delay = 0.3; ///< Seconds.
inline constexpr int width = 300;

[[nodiscard]] inline bool visible(bool on, bool hovered, bool forced, const QString& text) {
    return (forced || (on && hovered)) && !text.isEmpty();
}

/// Where a card of `cardHeight` goes for a view at `anchor`: above it, unless that is near the host's top.
[[nodiscard]] QPoint cardOrigin(const QRect& anchor, int cardHeight, int hostWidth);
} // namespace ZVQuickHelp

namespace detail {
void markForQuickHelp(QWidget* view, LiveText title, LiveText text, Live<bool> force);
}

/// Marks `view` and returns it. While `force` holds, its card shows without hovering, even with quick help off.
template <std::derived_from<QWidget> Widget>
Widget* zvQuickHelp(Widget* view, LiveText title, LiveText text, Live<bool> force = false) {
    detail::markForQuickHelp(view, std::move(title), std::move(text), std::move(force));
    return view;
}

/// Makes `host` show the cards of the marked views inside it.
void zvQuickHelpHost(QWidget* host, Clock& clock = systemClock());

class ZVQuickHelpCard : public Panel {
    Q_OBJECT

public:
    ZVQuickHelpCard(LiveText title, LiveText text, QWidget* parent = nullptr);
};

/// The question mark that switches quick help on and off.
class ZVHelpButton : public Toggle {
    Q_OBJECT

public:
    ZVHelpButton(Binding<bool> isOn, LiveText label, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
};

} // namespace zv
