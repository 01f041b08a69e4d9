#include "ui/kit/chrome/window_content_layout.h"

#include <QWidget>

namespace zv {

ZVWindowContentLayout::ZVWindowContentLayout(QSize min, QWidget* parent) : QLayout(parent), min_(min) {
    setContentsMargins(0, 0, 0, 0);
}

void ZVWindowContentLayout::setMin(QSize min) {
    min_ = min;
    invalidate();
}

void ZVWindowContentLayout::addItem(QLayoutItem* item) {
    items_.emplace_back(item);
}

QLayoutItem* ZVWindowContentLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? (items_.begin() + index)->get() : nullptr;
}

QLayoutItem* ZVWindowContentLayout::takeAt(int index) {
    if (!itemAt(index)) return nullptr;
    QLayoutItem* item = (items_.begin() + index)->release();
    items_.erase(items_.begin() + index);
    return item;
}

void ZVWindowContentLayout::setGeometry(const QRect& bounds) {
    QLayout::setGeometry(bounds);
    for (const auto& item : items_) {
        QRect frame({}, bounds.size().boundedTo(item->maximumSize()));
        frame.moveCenter(bounds.center());
        item->setGeometry(frame);
    }
}

} // namespace zv
