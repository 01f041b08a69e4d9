#pragma once

/// The small views that every contacts surface is built from: the round avatar with its presence dot,
/// the rings that pulse around a ringing avatar, the phone glyph and the round call button. Main thread.

#include "ui/kit/contacts/contacts_style.h"
#include "ui/kit/design/button.h"

#include <QVariantAnimation>

namespace zv {

namespace ZVContactsKit {

/// An initial on the palette gradient, with the presence dot at the bottom-trailing corner when there is one.
class ZVContactAvatar : public View {
    Q_OBJECT

public:
    struct Style {
        double size = 36;
        double font = 13;
        double dotSize = 10;
        ZVRGB ring = CX::ringBase;
    };

    ZVContactAvatar(LiveText initial, Live<int> palette, Style style, Live<std::optional<ZVPresenceDot>> dot = {},
                    QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QColor shownDotColor() const;

protected:
    void paint(QPainter& painter) override;

private:
    void dotChanged(std::optional<ZVPresenceDot> dot);

    LiveText initial_;
    Live<int> palette_;
    Style style_;
    std::optional<ZVPresenceDot> dot_;
    QColor dotColor_;
    QVariantAnimation dotFade_;
};

} // namespace ZVContactsKit

/// Two rings that grow and fade, half a period apart, filling the space they are given.
class ZVPulse : public View {
    Q_OBJECT

public:
    ZVPulse(ZVRGB color, double periodSeconds, double scale, QWidget* parent = nullptr);

    /// Draws the rings within its own bounds, the largest as wide as they are, instead of beyond them over whatever
    /// lies around: for a pulse laid beneath the texts next to its avatar.
    void fitRingsInside();

protected:
    void paint(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ZVRGB color_;
    double period_;
    double scale_;
    bool inside_ = false;
    QVariantAnimation clock_;
};

/// The phone, or the hung-up phone.
class ZVCallGlyph : public View {
    Q_OBJECT

public:
    ZVCallGlyph(double pointSize, Live<ZVRGB> color, bool hangup, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    double size_;
    Live<ZVRGB> color_;
    bool hangup_;
};

/// A round green call button. One that cannot call but has a hint stays pressable, so that the screen
/// model can say why; without a hint it is disabled.
class ZVCallCircle : public Button {
    Q_OBJECT

public:
    ZVCallCircle(Live<bool> enabled, double size, double glyph, LiveText label, Live<std::optional<QString>> hint,
                 Action action, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool callEnabled() const { return enabled_(); }
    /// Draws the circle and its glyph scaled about the centre; the button keeps its size and its hits.
    void setFaceScale(double scale);
    [[nodiscard]] double faceScale() const { return faceScale_; }

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    bool event(QEvent* event) override;

private:
    Live<bool> enabled_;
    double size_;
    double glyph_;
    double faceScale_ = 1;
};

/// Paints the phone glyph centred in `rect`.
void paintCallGlyph(QPainter& painter, const QRectF& rect, double pointSize, const QColor& color, bool hangup);

} // namespace zv
