#include "ui/screens/session/stage/stage_frame.h"

#include "ui/kit/design/layout.h"
#include "ui/screens/session/artist_layout.h"
#include "ui/screens/texts/theme.h"

#include <QPaintEvent>
#include <QPainter>

namespace zv {

StageFrame::StageFrame(Live<bool> recording, QWidget* parent) : View(parent), recording_(std::move(recording)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibility({.hidden = true});
    setKeepsPainting(true);
    observe(this, [this] {
        setOverflow(recording_() ? glowReach(Theme::recGlow) : 0);
        redraw();
    });
}

void StageFrame::paintEvent(QPaintEvent* event) {
    // Meters and video under the frame repaint it many times a second, mostly far from its edge.
    if (!rect().marginsRemoved(pad(ArtistLayout::stageRadius)).contains(event->rect())) View::paintEvent(event);
}

void StageFrame::paint(QPainter& painter) {
    const Shape stage{bounds(), ArtistLayout::stageRadius};
    QPainterPath corners = stage.path();
    corners.addRect(bounds());
    corners.setFillRule(Qt::OddEvenFill);
    painter.fillPath(corners, ZVVantrell::bg.color());
    if (!recording_()) return strokeBorder(painter, stage, ZVVantrell::line);

    QPainterPath outside = stage.inset(1).path();
    outside.addRect(stage.inset(-glowReach(Theme::recGlow)).rect);
    outside.setFillRule(Qt::OddEvenFill);
    painter.save();
    painter.setClipPath(outside, Qt::IntersectClip);
    paintGlow(painter, stage, Theme::red.opacity(0.45), Theme::recGlow);
    painter.restore();
    strokeBorder(painter, stage, Theme::red, Theme::recBorder);
}

void paintStageShade(QPainter& painter, const QRectF& stage) {
    const auto shade = [&](double edge, double depth) {
        QLinearGradient fade(0, edge, 0, edge + depth);
        fade.setStops({{0, ArtistInk::stage.opacity(0.42)}, {1, ArtistInk::stage.opacity(0)}});
        painter.fillRect(QRectF(0, edge, stage.width(), depth).normalized().toRect(), fade);
    };
    shade(0, std::min(120.0, stage.height() / 2));
    shade(stage.height(), -std::min(140.0, stage.height() / 2));
}

} // namespace zv
