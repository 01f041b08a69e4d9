#include "ui/kit/notepad/image_draw.h"

#include "runtime/text.h"
#include "ui/kit/design/paint.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/notepad/image_cache.h"
#include "ui/kit/notepad/image_geometry.h"

#include <QPaintEngine>

#include <cmath>

namespace zv::ZVNoteImageDraw {
namespace {

using Kind = ZVNoteImageLook::Kind;

constexpr ZVRGB edge = ZVVantrell::lineStrong;
constexpr ZVRGB ink = ZVVantrell::text;
constexpr ZVRGB green = ZVVantrell::ok;
constexpr ZVRGB retryInk{0xFFB4B6};
constexpr ZVRGB shade = ZVVantrell::well;
constexpr double kCornerRadius = 8;

// A badge is drawn around (0, 0), in units of which it is `kBadgeSide` wide.
constexpr double kBadgeSide = 48;
constexpr double kRingRadius = 20;
constexpr double kRingWidth = 2.5;
constexpr double kGlyphWidth = 1.5;

void arc(QPainter& painter, double from, double sweep) {
    strokeLine(painter, arcPath({}, kRingRadius, from, from + sweep), ink, kRingWidth);
}

void ring(QPainter& painter, double fraction) {
    strokeLine(painter, Shape::circle({}, 2 * kRingRadius).path(), ink.opacity(0.22), kRingWidth);
    if (fraction > 0) arc(painter, -90, std::min(fraction, 1.0) * 360);
}

void spinner(QPainter& painter, double seconds) {
    constexpr double kTurnSeconds = 1.1;
    constexpr double kSweep = 92;
    arc(painter, 360 * std::fmod(seconds, kTurnSeconds) / kTurnSeconds, kSweep);
}

void cross(QPainter& painter) {
    strokeLine(painter, polyline({{-4, -4}, {4, 4}}), ink, kGlyphWidth);
    strokeLine(painter, polyline({{4, -4}, {-4, 4}}), ink, kGlyphWidth);
}

void arrow(QPainter& painter) {
    strokeLine(painter, polyline({{0, -4.7}, {0, 4}}), ink, kGlyphWidth);
    strokeLine(painter, polyline({{-4, 0}, {0, 4}, {4, 0}}), ink, kGlyphWidth);
}

void retryGlyph(QPainter& painter) {
    strokeLine(painter, arcPath({}, 6.7, 0, 316), retryInk, 1.8);
    strokeLine(painter, polyline({{6.7, -6.7}, {6.7, -2.5}, {2.5, -2.5}}), retryInk, 1.8);
}

void badge(QPainter& painter, const QRectF& frame, double opacity, const std::function<void()>& drawGlyphs) {
    const double scale = NoteImageGeometry::centerButton(frame).width() / kBadgeSide;
    painter.save();
    painter.translate(frame.center());
    painter.scale(scale, scale);
    fillShape(painter, Shape::circle({}, kBadgeSide), shade.opacity(opacity));
    drawGlyphs();
    painter.restore();
}

void pill(QPainter& painter, const QString& text, const QRectF& frame) {
    constexpr Font kFont = Font{12}.numbers();
    const QRectF rect(frame.left() + 8, frame.top() + 8, kFont.width(text) + 18, 22);
    fillShape(painter, {rect, kCapsule}, shade.opacity(0.72));
    paintText(painter, rect, text, kFont, ink);
}

void label(QPainter& painter, const QString& first, const QString& second, const QRectF& frame) {
    constexpr Font kFirstFont{13};
    constexpr Font kSecondFont{13, QFont::DemiBold};
    const int firstWidth = kFirstFont.width(first);
    const QRectF line = centeredRect(frame.center(), QSizeF(firstWidth + kSecondFont.width(second), frame.height()));
    paintText(painter, line, first, kFirstFont, ZVVantrell::textDim, Qt::AlignLeft);
    paintText(painter, line.adjusted(firstWidth, 0, 0, 0), second, kSecondFont, ZVVantrell::copper, Qt::AlignLeft);
}

void checks(QPainter& painter, const QRectF& frame) {
    const QRectF rect = NoteImageGeometry::deliveredBadge(frame);
    fillShape(painter, {rect, kCapsule}, ZVVantrell::bg.opacity(0.82));
    QPainterPath ticks = polyline({{8, 11}, {11.5, 14.5}, {18, 7}});
    ticks.addPath(polyline({{14, 14.5}, {15, 15.5}, {23, 7}}));
    strokeLine(painter, ticks.translated(rect.topLeft()), green, 1.8);
}

void picture(QPainter& painter, const QRectF& frame, const ZVImageState& state) {
    QImage pixels;
    if (state.kind == ZVImageState::Kind::ready) {
        const bool printing = painter.paintEngine()->type() == QPaintEngine::Pdf;
        pixels = printing ? bitmap(state.path) : resampled(state.path, (frame.size() * deviceScale(painter)).toSize());
    }
    if (pixels.isNull()) return painter.fillRect(frame, ZVVantrell::card.color());
    painter.drawImage(frame, pixels);
}

void backdrop(QPainter& painter, const QRectF& frame, const ZVNoteImageRef& ref, const ZVNoteImageHost& host) {
    const QImage preview = blurred(ref.id, host, frame.size().toSize());
    if (preview.isNull()) return painter.fillRect(frame, ZVVantrell::card.color());
    painter.drawImage(frame, preview);
    painter.fillRect(frame, shade.opacity(0.28).color());
}

void progress(QPainter& painter, const QRectF& frame, const ZVNoteImageLook& look, const ZVNoteImageStrings& strings,
              double seconds) {
    pill(painter, look.waiting ? strings.waiting : progressText(look.done, look.total, strings), frame);
    badge(painter, frame, 0.6, [&] {
        if (look.waiting) {
            spinner(painter, seconds);
        } else {
            ring(painter, look.total > 0 ? static_cast<double>(look.done) / look.total : 0);
        }
        if (look.kind == Kind::upload) {
            cross(painter);
        } else if (!look.waiting) {
            arrow(painter);
        }
    });
}

} // namespace

QString progressText(int done, int total, const ZVNoteImageStrings& strings) {
    const auto megabytes = [&strings](int bytes) {
        return formatText("%.1f", bytes / 1e6).replace('.', strings.decimal);
    };
    return megabytes(done) + " / " + megabytes(total) + ' ' + strings.mb;
}

void image(QPainter& painter, const QRectF& frame, const ZVNoteImageRef& ref, const ZVNoteImageHost& host,
           double seconds) {
    const ZVNoteImageLook look = host.look(ref);
    const QPainterPath outline = Shape{frame.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius}.path();

    painter.save();
    painter.setClipPath(outline, Qt::IntersectClip);
    switch (look.kind) {
    case Kind::plain:
        picture(painter, frame, host.state(ref.id));
        if (look.delivered) checks(painter, frame);
        break;
    case Kind::upload:
    case Kind::download:
        backdrop(painter, frame, ref, host);
        progress(painter, frame, look, host.strings, seconds);
        break;
    case Kind::loadFailed:
        painter.fillRect(frame, ZVVantrell::card.color());
        label(painter, host.strings.failed + " · ", host.strings.retry, frame);
        break;
    case Kind::stopped:
        backdrop(painter, frame, ref, host);
        badge(painter, frame, 0.72, [&painter] { retryGlyph(painter); });
        break;
    case Kind::held: backdrop(painter, frame, ref, host); break;
    }
    painter.restore();
    strokeLine(painter, outline, edge, 1);
}

void drawSelection(QPainter& painter, const QRectF& frame) {
    strokeLine(painter, Shape{frame, kCornerRadius}.inset(-1).path(), ZVVantrell::copper, 2);
    for (const QPointF corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
        const Shape handle = Shape::circle(corner, 8);
        fillShape(painter, handle, ZVVantrell::copper);
        strokeLine(painter, handle.path(), ZVVantrell::strip, 1);
    }
}

void drawLoupe(QPainter& painter, const QRectF& rect) {
    paintPlate(painter, rect, {.radius = 6, .fill = ZVVantrell::bg.opacity(0.9), .border = edge});
    paintSymbol(painter, rect, "magnifyingglass", 12, ink, QFont::DemiBold);
}

} // namespace zv::ZVNoteImageDraw
