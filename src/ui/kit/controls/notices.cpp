#include "ui/kit/controls/notices.h"

#include "ui/kit/controls/buttons.h"
#include "ui/kit/controls/cards.h"
#include "ui/kit/controls/toggles.h"
#include "ui/kit/design/label.h"

#include <QGridLayout>
#include <QHideEvent>

#include <algorithm>

namespace zv {
namespace {

constexpr QMargins kWarnPadding = pad(14, 10);
constexpr int kWarnSpacing = 10;

} // namespace

ZVHintCard::ZVHintCard(LiveText text, LiveText action, LiveText never, Action onAction, Action onNever, QWidget* parent)
    : Panel(Plate{ZVRadius::tile, ZVColor::field.opacity(0.55), ZVColor::stroke}, nullptr, parent) {
    const auto setNever = [this, onNever = std::move(onNever)](bool ticked) {
        neverOn_ = ticked;
        if (ticked) callHost(onNever);
    };
    auto* button = new ZVCapsuleButton(std::move(action), std::move(onAction));
    auto* checkbox = new ZVCheckbox(std::move(never), {[this] { return neverOn_(); }, setNever});
    setLayout(column({.spacing = 10, .padding = pad(14, 12)},
                     {new WrappingText(std::move(text)), row({.spacing = 12}, {button, stretch(), checkbox})}));
}

void ZVHintCard::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) neverOn_ = false;
}

ZVWarnBar::ZVWarnBar(LiveText text, QWidget* trailing, QWidget* parent)
    : Panel(Plate{ZVRadius::tile, ZVColor::amber.opacity(0.10), ZVColor::amber.opacity(0.45)}, nullptr, parent),
      text_(new WrappingText(text, ZVFont::body, ZVColor::amber)),
      trailing_(trailing) {
    // The dot stays with the first line of a wrapped text.
    const int dotTop = (ZVFont::body.lineHeight() - ZVSize::dot) / 2;
    mark_ = box(column({.padding = {0, dotTop, 0, dotTop}}, {new ZVDot(ZVColor::amber)}));
    grid_ = new QGridLayout;
    grid_->setContentsMargins(kWarnPadding);
    grid_->setSpacing(kWarnSpacing);
    grid_->addWidget(mark_, 0, 0, Qt::AlignTop);
    grid_->addWidget(text_, 0, 1);
    grid_->setColumnStretch(1, 1);
    setLayout(grid_);
    arrange(true);
    setAccessibility({.role = QAccessible::AlertMessage, .hidesChildren = trailing == nullptr});
    followName(text);
}

QSize ZVWarnBar::sizeHint() const {
    const int width = kWarnPadding.left() + kWarnPadding.right() + ZVSize::dot + kWarnSpacing +
                      text_->sizeHint().width() + (trailing_ ? kWarnSpacing + trailing_->sizeHint().width() : 0);
    return {width, heightForWidth(width)};
}

bool ZVWarnBar::hasHeightForWidth() const {
    return true;
}

int ZVWarnBar::heightForWidth(int width) const {
    const int inner = width - kWarnPadding.left() - kWarnPadding.right();
    const int beforeText = mark_->sizeHint().width() + kWarnSpacing;
    const int markHeight = mark_->sizeHint().height();
    int content = 0;
    if (!trailing_) {
        content = std::max(markHeight, text_->heightForWidth(inner - beforeText));
    } else if (besideAt(width)) {
        const int text = text_->heightForWidth(inner - beforeText - kWarnSpacing - trailing_->sizeHint().width());
        content = std::max({markHeight, text, trailingHeight(trailing_->sizeHint().width())});
    } else {
        // Under the text the trailing view has the whole row, and no more than it asks for.
        content = std::max(markHeight, text_->heightForWidth(inner - beforeText)) + kWarnSpacing +
                  trailingHeight(std::min(inner, trailing_->sizeHint().width()));
    }
    return kWarnPadding.top() + content + kWarnPadding.bottom();
}

int ZVWarnBar::trailingHeight(int width) const {
    return trailing_->hasHeightForWidth() ? trailing_->heightForWidth(width) : trailing_->sizeHint().height();
}

void ZVWarnBar::resizeEvent(QResizeEvent* event) {
    Panel::resizeEvent(event);
    arrange(besideAt(width()));
}

bool ZVWarnBar::besideAt(int width) const {
    if (!trailing_) return true;
    const int room = width - kWarnPadding.left() - kWarnPadding.right() - mark_->sizeHint().width() - 2 * kWarnSpacing -
                     trailing_->sizeHint().width();
    int longest = 0;
    for (const QString& word : text_->text().split(' ', Qt::SkipEmptyParts))
        longest = std::max(longest, ZVFont::body.width(word));
    return room >= longest;
}

void ZVWarnBar::arrange(bool beside) {
    if (!trailing_ || beside_ == beside) return;
    beside_ = beside;
    grid_->removeWidget(trailing_);
    grid_->removeWidget(mark_);
    // Beside the trailing view the row is centred on it, as the text is when it takes one line.
    grid_->addWidget(mark_, 0, 0, beside ? Qt::AlignVCenter : Qt::AlignTop);
    if (beside) {
        grid_->addWidget(trailing_, 0, 2, Qt::AlignVCenter);
    } else {
        grid_->addWidget(trailing_, 1, 0, 1, 2, Qt::AlignRight);
    }
}

} // namespace zv
