#pragma once

#include "ui/kit/design/button.h"
#include "ui/kit/design/font.h"
#include "ui/screens/session/session_texts.h"

// The small buttons and marks that the parts of the session window share.

namespace zv {

/// A square or round button that shows a symbol. `label` is its accessible name and its tooltip; while `unavailable`
/// says something, it says that instead of acting.
class ArtistSymbolButton : public Button {
public:
    struct Look {
        int side;
        Font font;
        ZVRGB ink = ZVVantrell::textDim;
        Plate plate = {};
    };

    ArtistSymbolButton(LiveText symbol, LiveText label, const Look& look, Action action, LiveText unavailable = {},
                       QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    [[nodiscard]] Shape hitShape() const override { return {bounds(), look_.plate.radius}; }

private:
    LiveText symbol_;
    Look look_;
};

/// Closes a panel.
class RoundClose : public ArtistSymbolButton {
public:
    RoundClose(LiveText label, Action action, QWidget* parent = nullptr);
};

/// Marks a value that the producer was the last to change.
class ProducerDot : public Canvas {
public:
    explicit ProducerDot(const SessionTexts& t, QWidget* parent = nullptr);
};

} // namespace zv
