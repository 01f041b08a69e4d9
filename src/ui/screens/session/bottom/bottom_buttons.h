#pragma once

#include "ui/kit/design/button.h"
#include "ui/kit/design/icons.h"
#include "ui/screens/session/session_texts.h"

#include <optional>
#include <vector>

namespace zv {

/// A tile of the bottom bar: an icon over its title.
class BarButton : public Button {
public:
    struct Options {
        ZVIcon icon;
        LiveText title;
        Live<bool> selected = false;
        Live<bool> badge = false;    ///< Something new waits behind it.
        Live<bool> detached = false; ///< Its panel is in a window of its own.
        Live<bool> iconOnly = false;
        Action action = {};
        /// Why it can do nothing now: while this says something, it looks disabled and says it instead of acting.
        LiveText unavailable = {};
    };

    explicit BarButton(Options options, QWidget* parent = nullptr);

    [[nodiscard]] int titledWidth() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    [[nodiscard]] Shape hitShape() const override { return focusShape(); }

private:
    void paintCornerMark(QPainter& painter) const;

    Options options_;
};

/// The lyrics, camera, sound and leave buttons. When their titles do not fit in `room`, all drop them together.
class BottomButtons : public View {
public:
    BottomButtons(SessionModel& model, const SessionTexts& t, Live<std::optional<int>> room, bool iconOnly,
                  QWidget* parent = nullptr);

private:
    [[nodiscard]] BarButton* add(BarButton::Options options);
    [[nodiscard]] int titledWidth() const;

    std::vector<BarButton*> buttons_;
    Observable<bool> iconOnly_;
};

} // namespace zv
