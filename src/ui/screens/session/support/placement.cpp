#include "ui/screens/session/support/placement.h"

#include "runtime/observation.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace zv {
namespace {

class Placement : public QObject {
public:
    Placement(QWidget* view, PlacementRule rule) : QObject(view), view_(view), rule_(std::move(rule)) {
        view->parentWidget()->installEventFilter(this);
        place();
    }

private:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::Show) place();
        return false;
    }

    void place() {
        observation_ = Observation([this] {
            const QRect frame = rule_(view_->parentWidget()->size());
            untracked([&] { view_->setGeometry(frame); });
        });
    }

    QWidget* view_;
    PlacementRule rule_;
    Observation observation_;
};

} // namespace

void placeIn(QWidget* area, QWidget* view, PlacementRule rule) {
    view->setParent(area);
    new Placement(view, std::move(rule));
}

void placeOver(QWidget* area, QWidget* view) {
    placeIn(area, view, [](QSize size) { return QRect({0, 0}, size); });
}

QSize sizeWithin(const QWidget* view, int width) {
    const QSize ideal = view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
    const int fitted = std::max(std::min(ideal.width(), width), 0);
    return {fitted, view->hasHeightForWidth() ? view->heightForWidth(fitted) : ideal.height()};
}

} // namespace zv
