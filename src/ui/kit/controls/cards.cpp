#include "ui/kit/controls/cards.h"

#include "ui/kit/design/label.h"

#include <algorithm>

namespace zv {
namespace {

constexpr int kLeadGap = 8;
constexpr double kPillOutlineWidth = 1.5;

struct PillMetrics {
    Font font;
    QMargins padding;
    QSize lead;

    [[nodiscard]] int leadAdvance() const { return lead.isEmpty() ? 0 : lead.width() + kLeadGap; }
};

PillMetrics metricsOf(const ZVPill::Content& pill) {
    QSize lead(0, 0);
    if (std::holds_alternative<ZVRGB>(pill.lead)) lead = {ZVSize::dot, ZVSize::dot};
    if (const auto* icon = std::get_if<ZVIcon>(&pill.lead)) lead = artOf(*icon).viewBox;
    if (pill.size == ZVPill::Size::small) return {ZVFont::small, pad(9, 3), lead};
    return {ZVFont::body, pad(12, 6), lead};
}

} // namespace

ZVCard::ZVCard(double radius, int padding, LayoutItem content, QWidget* parent)
    : Panel(Plate{.radius = radius, .fill = ZVColor::surface, .border = ZVColor::stroke, .shadow = ZVShadow::card},
            column({.padding = pad(padding)}, {content}), parent) {}

ZVDot::ZVDot(Live<ZVRGB> color, QWidget* parent)
    : Canvas(
          {ZVSize::dot, ZVSize::dot},
          [color](QPainter& painter, const QRectF& bounds) { fillShape(painter, {bounds, kCapsule}, color()); },
          parent) {
    follow(color);
}

ZVPill::ZVPill(Live<Content> content, QWidget* parent) : View(parent), content_(std::move(content)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibility({.role = QAccessible::StaticText});
    followName([this] { return content_().text; });
    follow(content_);
}

ZVPill::ZVPill(LiveText text, Live<Lead> lead, Size size, std::optional<ZVRGB> outline, QWidget* parent)
    : ZVPill([text, lead, size, outline] { return Content{text(), lead(), size, outline}; }, parent) {}

QSize ZVPill::sizeHint() const {
    const Content pill = content_();
    const PillMetrics metrics = metricsOf(pill);
    const QSize inside(metrics.leadAdvance() + metrics.font.width(pill.text),
                       std::max(metrics.font.lineHeight(), metrics.lead.height()));
    return inside.grownBy(metrics.padding);
}

QSize ZVPill::minimumSizeHint() const {
    constexpr int kLeastWidth = 56;
    return sizeHint().boundedTo({kLeastWidth, QWIDGETSIZE_MAX});
}

void ZVPill::paint(QPainter& painter) {
    const Content pill = content_();
    const PillMetrics metrics = metricsOf(pill);
    paintPlate(painter, bounds(),
               {ZVRadius::tile, ZVColor::scrim, pill.outline.value_or(ZVColor::clear), kPillOutlineWidth});

    const QRectF inside = bounds().marginsRemoved(metrics.padding);
    const QPointF leadCenter(inside.left() + metrics.lead.width() / 2.0, inside.center().y());
    if (const auto* dot = std::get_if<ZVRGB>(&pill.lead))
        fillShape(painter, Shape::circle(leadCenter, ZVSize::dot), *dot);
    if (const auto* icon = std::get_if<ZVIcon>(&pill.lead)) paintIcon(painter, leadCenter, *icon);
    paintText(painter, inside.adjusted(metrics.leadAdvance(), 0, 0, 0), pill.text, metrics.font, ZVColor::text,
              Qt::AlignLeft);
}

ZVRecordPlate::ZVRecordPlate(LiveText text, QWidget* parent)
    : Panel(Plate{ZVRadius::tile, recordFill}, nullptr, parent) {
    setLayout(row({.spacing = kLeadGap, .padding = pad(14, 7)},
                  {new ZVDot(ZVColor::white), new Label(text, ZVFont::bodyStrong.numbers(), ZVColor::white)}));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName(text);
}

ZVSectionLabel::ZVSectionLabel(LiveText text, int lines, QWidget* parent) : View(parent) {
    constexpr Font kFont = ZVFont::label.tracked(ZVFont::labelTracking);
    const auto capitals = [text] { return text().toUpper(); };
    if (lines > 1) {
        setLayout(column({}, {(new WrappingText(capitals, kFont, ZVColor::textDim))->limitLines(lines)}));
    } else {
        setLayout(column({}, {new Label(capitals, kFont, ZVColor::textDim)}));
    }
    setAccessibility({.role = QAccessible::Heading, .hidesChildren = true});
    followName(text);
}

} // namespace zv
