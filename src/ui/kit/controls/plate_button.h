#pragma once

#include "ui/kit/design/button.h"
#include "ui/kit/design/font.h"
#include "ui/kit/design/layout.h"

namespace zv {

/// A small push button of the panels: a title, perhaps after a symbol, on a plate of the host's choice.
class PlateButton : public Button {
public:
    struct Look {
        Plate plate = {7, ZVVantrell::field};
        Font font = ZVFont::small;
        ZVRGB ink = ZVVantrell::text;
        QMargins padding = pad(10, 0);
        int height = 26;     ///< -1 follows the title.
        int lines = 1;       ///< With more, the title wraps where it lacks room.
        QString symbol = {}; ///< Before the title, unless empty.
    };

    PlateButton(const LiveText& title, const Look& look, Action action, QWidget* parent = nullptr);
};

} // namespace zv
