#include "ui/kit/design/popover.h"

#include "ui/kit/design/layout.h"

#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace zv {
namespace {

constexpr int kArrowHeight = 8;
constexpr int kArrowHalfWidth = 10;
constexpr int kRadius = 12;
constexpr int kAnchorGap = 2;
constexpr int kScreenMargin = 8;

/// What an attached pop-over remembers between two runs of its observer.
class Attachment : public QObject {
public:
    explicit Attachment(QWidget* anchor) : QObject(anchor) { anchor->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) anchorAppeared.notify();
        return false;
    }

    ChangeSource anchorAppeared;
    QPointer<Popover> shown;
};

} // namespace

void Popover::attach(QWidget* anchor, Binding<bool> isOpen, MakeContent makeContent) {
    auto* attachment = new Attachment(anchor);
    observe(attachment, [anchor, isOpen, makeContent, attachment] {
        attachment->anchorAppeared.noteRead();
        QPointer<Popover>& shown = attachment->shown;
        const bool wanted = isOpen.get();
        const bool showing = shown && shown->isVisible();
        if (wanted && !showing && anchor->isVisible()) {
            untracked([&] { shown = open(anchor, makeContent()); });
            connect(shown, &Popover::dismissed, anchor, [isOpen] { isOpen.set(false); });
        } else if (!wanted && showing) {
            disconnect(shown, &Popover::dismissed, anchor, nullptr);
            shown->close();
        }
    });
}

Popover* Popover::open(QWidget* anchor, QWidget* content) {
    auto* popover = new Popover(anchor, content);
    popover->place();
    popover->show();
    return popover;
}

Popover::Popover(QWidget* anchor, QWidget* content) : View(anchor) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibility({.role = QAccessible::Dialog});
    setLayout(column({}, {content}));
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    anchor->installEventFilter(this);
}

void Popover::place() {
    const QWidget* anchor = parentWidget();
    const QRect target(anchor->mapToGlobal(QPoint()), anchor->size());
    const QRect room = anchor->screen()->availableGeometry() - pad(kScreenMargin);

    ensurePolished();
    const QLayoutItem* content = layout()->itemAt(0);
    QSize size = content->sizeHint();
    if (content->hasHeightForWidth()) size.setHeight(content->heightForWidth(size.width()));
    size.rheight() += kArrowHeight;

    const int topBelow = target.bottom() + 1 + kAnchorGap;
    const int topAbove = target.top() - kAnchorGap - size.height();
    below_ = topBelow + size.height() <= room.bottom() || topAbove < room.top();
    const int left =
        std::max(std::min(target.center().x() - size.width() / 2, room.right() - size.width()), room.left());
    const int arrowInset = std::min(kRadius + kArrowHalfWidth, size.width() / 2);
    arrowX_ = std::clamp(target.center().x() - left, arrowInset, size.width() - arrowInset);

    layout()->setContentsMargins(0, below_ ? kArrowHeight : 0, 0, below_ ? 0 : kArrowHeight);
    setGeometry({{left, below_ ? topBelow : topAbove}, size});
    // Without a compositor a translucent window is black, so the window itself takes the shape too.
    const QPainterPath edge = QPainterPathStroker(QPen(Qt::black, 1)).createStroke(outline());
    setMask(outline().united(edge).toFillPolygon().toPolygon());
    update();
}

QPainterPath Popover::outline() const {
    const QRectF body = bounds().marginsRemoved(layout()->contentsMargins()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double base = below_ ? body.top() + 1 : body.bottom() - 1;
    const double x = arrowX_;
    QPainterPath arrow =
        polyline({{x - kArrowHalfWidth, base}, {x, below_ ? 0.5 : height() - 0.5}, {x + kArrowHalfWidth, base}});
    arrow.closeSubpath();
    return Shape{body, kRadius}.path().united(arrow);
}

void Popover::paint(QPainter& painter) {
    painter.fillPath(outline(), ZVVantrell::card.color());
    strokeLine(painter, outline(), ZVVantrell::hTrack, 1);
}

bool Popover::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && isVisible()) place();
    const bool handled = View::event(event);
    if (event->type() == QEvent::Close) Q_EMIT dismissed();
    return handled;
}

bool Popover::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Hide) close();
    return false;
}

void Popover::mousePressEvent(QMouseEvent* event) {
    // A click on the control that opened the pop-over closes it, and must not open it again.
    const QWidget* anchor = parentWidget();
    setAttribute(Qt::WA_NoMouseReplay,
                 anchor->rect().contains(anchor->mapFromGlobal(event->globalPosition().toPoint())));
    View::mousePressEvent(event);
}

} // namespace zv
