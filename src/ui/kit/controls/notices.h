#pragma once

// Small surfaces for a message. Showing, hiding and remembering are the host's business.

#include "ui/kit/design/layout.h"

namespace zv {

/// Advice with an action button and a "never again" check box. `onNever` runs each time that is ticked.
class ZVHintCard : public Panel {
public:
    ZVHintCard(LiveText text, LiveText action, LiveText never, Action onAction, Action onNever,
               QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    Observable<bool> neverOn_{false};
};

/// An amber warning, with a view of the host's at its trailing end.
class ZVWarnBar : public Panel {
public:
    explicit ZVWarnBar(LiveText text, QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

} // namespace zv
