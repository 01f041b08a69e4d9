#include "ui/kit/notepad/peer_caret.h"

#include "ui/kit/design/paint.h"
#include "ui/kit/notepad/note_text.h"

#include <algorithm>

namespace zv::ZVNoteDraw {
namespace {

constexpr Font kNameFont{10, QFont::DemiBold};
constexpr double kBarWidth = 2;
constexpr double kDotSide = 6;
constexpr double kGapAboveBar = 3;
constexpr double kGapAfterText = 4;
constexpr double kGapBesideBar = 5;
constexpr double kFurthestFromBar = 40;

/// Above the bar, and clear of the line before, if there is one.
std::optional<QRectF> labelAbove(const QRectF& bar, QSizeF size, const NoteLine* lineBefore, double rightEdge) {
    QRectF label(QPointF(std::min(bar.left(), rightEdge - size.width()), bar.top() - size.height() - kGapAboveBar),
                 size);
    if (!lineBefore) return label.top() >= 0 ? std::optional(label) : std::nullopt;

    const double clearFrom = lineBefore->rect.right() + kGapAfterText;
    if (label.left() >= clearFrom) return label;
    label.moveLeft(clearFrom);
    const bool fits = label.right() <= rightEdge && label.left() <= bar.left() + kFurthestFromBar;
    return fits ? std::optional(label) : std::nullopt;
}

std::optional<QRectF> labelBeside(const QRectF& bar, QSizeF size, double rightEdge) {
    const QRectF label(QPointF(bar.left() + kGapBesideBar, bar.center().y() - size.height() / 2), size);
    return label.right() <= rightEdge ? std::optional(label) : std::nullopt;
}

} // namespace

CaretPlace place(const ZVNotePeerCaret& peer, const ZVNoteLayoutManager& layout) {
    if (layout.lines().empty()) return {};
    const QString text = layout.document().text();
    const int offset = ZVNotePos::utf16(text, std::max(peer.pos, 0));
    const std::size_t index = layout.lineIndexAt(offset);
    const NoteLine& line = layout.lines()[index];

    const QRectF bar(line.x(offset), line.rect.top(), kBarWidth, line.rect.height());
    if (peer.name.isEmpty()) return {bar, std::nullopt};

    const QSizeF size(kNameFont.width(peer.name) + 8, kNameFont.lineHeight() + 2);
    const double rightEdge = layout.document().textWidth();
    const auto above = labelAbove(bar, size, index > 0 ? &layout.lines()[index - 1] : nullptr, rightEdge);
    const bool atLineEnd = offset >= text.size() || text[offset] == '\n';
    return {bar, above || !atLineEnd ? above : labelBeside(bar, size, rightEdge)};
}

void caret(QPainter& painter, const ZVNotePeerCaret& peer, const ZVNoteLayoutManager& layout) {
    const auto [bar, label] = place(peer, layout);
    const ZVRGB color = zvrgb(peer.color);
    painter.fillRect(bar, color.color());
    fillShape(painter, Shape::circle(bar.topLeft() + QPointF(1, -1), kDotSide), color);
    if (!label) return;
    fillShape(painter, {*label, 3}, color);
    paintText(painter, *label, peer.name, kNameFont, ZVVantrell::onCopper);
}

} // namespace zv::ZVNoteDraw
