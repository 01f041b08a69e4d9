#include "ui/kit/notepad/tab_strip.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/notepad/note_text.h"

namespace zv {
namespace {

constexpr Font kLegendFont{11};
constexpr int kSwatchSide = 8;
constexpr int kNameIndent = kSwatchSide + 5;
constexpr int kEntryGap = 12;

int widthOf(const ZVNoteLegend::Entries& entries, int longestName) {
    int width = 0;
    for (const auto& entry : entries)
        width += kNameIndent + std::min(kLegendFont.width(entry.name), longestName) + kEntryGap;
    return std::max(0, width - kEntryGap);
}

} // namespace

ZVNoteTabLabel::ZVNoteTabLabel(Live<bool> on, Live<bool> isPrivate, QWidget* content, QWidget* parent)
    : View(parent), on_(std::move(on)) {
    auto* ring =
        new Canvas({ZVNoteHeader::privateDot, ZVNoteHeader::privateDot}, [](QPainter& painter, const QRectF& bounds) {
            strokeBorder(painter, {bounds, kCapsule}, ZVVantrell::textDim);
        });
    setLayout(row({.spacing = 5, .padding = pad(8, 0)},
                  {aligned(content, Qt::AlignVCenter), shownWhen(std::move(isPrivate), ring)}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(ZVNoteHeader::height);
    follow(on_);
}

QWidget* ZVNoteTabLabel::title(LiveText name, Live<bool> on) {
    const auto color = [on] { return on() ? ZVVantrell::text : ZVVantrell::textDim; };
    return (new Label(std::move(name), Font{ZVNoteHeader::tabSize}, color))->fixed();
}

void ZVNoteTabLabel::paint(QPainter& painter) {
    if (on_())
        painter.fillRect(0, height() - ZVNoteHeader::underline, width(), ZVNoteHeader::underline,
                         ZVVantrell::copper.color());
}

ZVNotePlusButton::ZVNotePlusButton(LiveText label, Action action, QWidget* parent) : Button(std::move(action), parent) {
    setFixedSize(ZVNoteHeader::plus, ZVNoteHeader::plus);
    followName(label);
    followHelp(label);
}

void ZVNotePlusButton::paint(QPainter& painter) {
    paintSymbol(painter, bounds(), "plus", 11, pressedFill(ZVVantrell::textDim), QFont::DemiBold);
}

ZVNoteLegend::ZVNoteLegend(Live<Entries> entries, QWidget* parent) : View(parent), entries_(std::move(entries)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibility({.role = QAccessible::StaticText});
    follow(entries_);
    followName([this] {
        QStringList names;
        for (const Entry& entry : entries_()) names << entry.name;
        return names.join(", ");
    });
}

QSize ZVNoteLegend::sizeHint() const {
    return {widthOf(entries_(), QWIDGETSIZE_MAX), kLegendFont.lineHeight()};
}

void ZVNoteLegend::paint(QPainter& painter) {
    const Entries entries = entries_();
    int longestName = width();
    while (longestName > 0 && widthOf(entries, longestName) > width()) --longestName;

    double left = 0;
    for (const auto& [name, color] : entries) {
        const int nameWidth = std::min(kLegendFont.width(name), longestName);
        fillShape(painter, {QRectF(left, (height() - kSwatchSide) / 2.0, kSwatchSide, kSwatchSide), 2}, zvrgb(color));
        paintText(painter, QRectF(left + kNameIndent, 0, nameWidth, height()), name, kLegendFont, ZVVantrell::textDim,
                  Qt::AlignLeft);
        left += kNameIndent + nameWidth + kEntryGap;
    }
}

} // namespace zv
