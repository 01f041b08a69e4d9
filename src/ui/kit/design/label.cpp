#include "ui/kit/design/label.h"

#include <QTextLayout>

#include <algorithm>

namespace zv {
namespace {

/// The narrowest that a layout may squeeze a text.
constexpr int kLeastWidth = 24;

} // namespace

TextView::TextView(LiveText text, const Font& font, Live<ZVRGB> color, QWidget* parent) : View(parent), font_(font) {
    setAccessibility({.role = QAccessible::StaticText});
    setDisabledOpacity(kDisabledOpacity);
    observe(this, [this, text = std::move(text)] { setText(text()); });
    observe(this, [this, color = std::move(color)] { setColor(color()); });
}

void TextView::setText(const QString& text) {
    if (text == text_) return;
    // A ticking clock of equal-width digits must not make its window lay itself out every second.
    const bool sameSize = !hasHeightForWidth() && font_.width(text) == font_.width(text_);
    text_ = text;
    setAccessibleName(text);
    if (!sameSize) updateGeometry();
    update();
}

void TextView::setTextFont(const Font& font) {
    if (std::exchange(font_, font) == font) return;
    updateGeometry();
    update();
}

void TextView::setColor(const ZVRGB& color) {
    if (std::exchange(color_, color) != color) update();
}

void TextView::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

Label::Label(LiveText text, const Font& font, Live<ZVRGB> color, QWidget* parent)
    : TextView(std::move(text), font, std::move(color), parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

Label* Label::shrinkTo(double minimumScale) {
    minimumScale_ = minimumScale;
    return this;
}

Label* Label::elideAt(Qt::TextElideMode place) {
    elide_ = place;
    return this;
}

Label* Label::fixed() {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return this;
}

Label* Label::aligned(Qt::Alignment alignment) {
    setAlignment(alignment);
    return this;
}

bool Label::isTruncated() const {
    return textFont().width(text()) * minimumScale_ > width();
}

QSize Label::sizeHint() const {
    return {textFont().width(text()), textFont().lineHeight()};
}

QSize Label::minimumSizeHint() const {
    return sizeHint().boundedTo({kLeastWidth, QWIDGETSIZE_MAX});
}

void Label::paint(QPainter& painter) {
    paintText(painter, bounds(), text(), textFont(), color(), alignment(), minimumScale_, elide_);
}

WrappingText::WrappingText(LiveText text, const Font& font, Live<ZVRGB> color, QWidget* parent)
    : TextView(std::move(text), font, std::move(color), parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrappingText* WrappingText::limitLines(int lines) {
    lineLimit_ = lines;
    updateGeometry();
    return this;
}

WrappingText* WrappingText::spaceLines(int points) {
    lineSpacing_ = points;
    updateGeometry();
    return this;
}

WrappingText* WrappingText::evenLines() {
    even_ = true;
    updateGeometry();
    return this;
}

WrappingText* WrappingText::aligned(Qt::Alignment alignment) {
    setAlignment(alignment);
    return this;
}

QStringList WrappingText::shownLines(int width) const {
    if (wrapped_ && wrapped_->width == width && wrapped_->lineLimit == lineLimit_ && wrapped_->text == text() &&
        wrapped_->font == textFont()) {
        return wrapped_->lines;
    }
    QStringList lines = laidLines(width);
    if (lineLimit_ > 0 && lines.size() > lineLimit_) {
        // The last line takes the rest, and painting cuts it.
        lines[lineLimit_ - 1] = lines.mid(lineLimit_ - 1).join(' ');
        lines.resize(lineLimit_);
    }
    wrapped_ = Wrapped{.text = text(), .font = textFont(), .width = width, .lineLimit = lineLimit_, .lines = lines};
    return lines;
}

QStringList WrappingText::laidLines(int width) const {
    QStringList lines = wrapText(text(), textFont(), width);
    if (!even_ || lines.size() < 2) return lines;
    // The count of lines only grows as the width shrinks: the least width that keeps it is found by halving, each step
    // one wrap of the text. A width that keeps the count only by cutting a word that the whole width keeps whole, as
    // a name cut in two under a line at its least width, is too narrow.
    const auto words = [](const QStringList& laid) { return laid.join(' ').split(' ', Qt::SkipEmptyParts); };
    const QStringList whole = words(lines);
    for (int fits = width, tooNarrow = 0; fits - tooNarrow > 1;) {
        const int middle = (fits + tooNarrow) / 2;
        QStringList narrower = wrapText(text(), textFont(), middle);
        if (narrower.size() == lines.size() && words(narrower) == whole) {
            fits = middle;
            lines = std::move(narrower);
        } else {
            tooNarrow = middle;
        }
    }
    return lines;
}

bool WrappingText::isTruncated() const {
    return heightForWidth(width()) > height() || shownLines(width()) != laidLines(width());
}

QSize WrappingText::sizeHint() const {
    int widest = 0;
    for (const QString& paragraph : text().split('\n')) widest = std::max(widest, textFont().width(paragraph));
    widest = std::clamp(widest, minimumWidth(), maximumWidth());
    return {widest, heightForWidth(widest)};
}

QSize WrappingText::minimumSizeHint() const {
    return {std::min(kLeastWidth, sizeHint().width()), textFont().lineHeight()};
}

int WrappingText::heightForWidth(int width) const {
    const auto lines = static_cast<int>(shownLines(std::min(width, maximumWidth())).size());
    return lines * (textFont().lineHeight() + lineSpacing_) - lineSpacing_;
}

void WrappingText::paint(QPainter& painter) {
    const int spare = std::max(height() - heightForWidth(width()), 0);
    QRectF line(0, alignment() & Qt::AlignTop ? 0 : spare / 2, width(), textFont().lineHeight());
    for (const QString& words : shownLines(width())) {
        paintText(painter, line, words, textFont(), color(), alignment());
        line.translate(0, line.height() + lineSpacing_);
    }
}

QStringList wrapText(const QString& text, const Font& font, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        if (font.width(paragraph) <= width) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace zv
