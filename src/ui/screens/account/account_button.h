#pragma once

#include "session/account/account_hub.h"
#include "ui/kit/account/account_strings.h"
#include "ui/kit/design/button.h"

namespace zv {

/// The user's photo or initials in a header. A click opens the account menu. The hub must outlive it.
class ZVAccountButton : public Button {
public:
    /// `shownOpen` starts with the menu open, for pictures.
    ZVAccountButton(ZVAccountHub& hub, Live<ZVAccountStrings> strings, bool shownOpen, Action openSettings,
                    QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;

private:
    Observable<bool> open_;
    std::function<void(QPainter&, const QRectF&)> paintUser_;
};

/// Who is signed in, the way to the account's settings, and the way out. `close` runs before either action.
[[nodiscard]] QWidget* accountMenu(ZVAccountHub& hub, const Live<ZVAccountStrings>& strings, Action openSettings,
                                   Action close);

} // namespace zv
