#pragma once

// The two drawings that a gain fader places on its track.

#include <QPainter>
#include <QString>

namespace zv {

/// A warm grey block with a rim light and a glowing grip line.
struct ZVFaderCap {
    enum class State { normal, hover, drag };

    static constexpr QSizeF channelSize{22, 38.5};

    State state = State::normal;

    /// Fills `rect`; the shadow falls a little outside it.
    void paint(QPainter& painter, const QRectF& rect) const;
};

/// A small label that is as wide as its text.
struct ZVValueBubble {
    QString text;

    [[nodiscard]] QSize size() const;
    void paint(QPainter& painter, QPointF center) const;
};

} // namespace zv
