#include "ui/kit/design/overlay.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QVariant>

#include <algorithm>
#include <cstdint>

namespace zv {
namespace {

constexpr auto kOverlayName = "zvOverlay";
constexpr auto kCoversProperty = "zvCoversDecorations";
constexpr auto kClipsProperty = "zvClipsDecorations";
constexpr auto kDimsProperty = "zvDimsDecorations";

QRect boundsInWindow(const QWidget* widget) {
    return {widget->mapTo(widget->window(), QPoint()), widget->size()};
}

bool clipsDecorations(const QWidget* widget) {
    const auto* scrolling = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return (scrolling && scrolling->viewport() == widget) || widget->property(kClipsProperty).toBool();
}

/// The solid widgets, among `object` and its descendants, that overlap `bounds`.
QRegion coverOver(const QObject* object, const QRect& bounds) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget || widget->isWindow() || !widget->isVisible() || !boundsInWindow(widget).intersects(bounds)) return {};
    if (widget->property(kCoversProperty).toBool()) return boundsInWindow(widget);
    QRegion cover;
    for (const QObject* child : widget->children()) cover += coverOver(child, bounds);
    return cover;
}

/// Where translucent widgets, among `object` and its descendants, lay their colour over `bounds`, and the colour of the
/// last of them.
void dimOver(const QObject* object, const QRect& bounds, Dimmed& dimmed) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget || widget->isWindow() || !widget->isVisible() || !boundsInWindow(widget).intersects(bounds)) return;
    if (const QVariant colour = widget->property(kDimsProperty); colour.isValid()) {
        dimmed.region += boundsInWindow(widget);
        dimmed.colour = colour.value<QColor>();
        return;
    }
    for (const QObject* child : widget->children()) dimOver(child, bounds, dimmed);
}

/// `region` without what a scrolling ancestor of `owner` cuts off and what later panels lay over it.
QRegion uncovered(QRegion region, const QWidget* owner) {
    const QRect bounds = boundsInWindow(owner);
    for (const QWidget* widget = owner; !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget != owner && clipsDecorations(widget)) region &= boundsInWindow(widget);
        const QObjectList& siblings = widget->parentWidget()->children();
        for (qsizetype above = siblings.indexOf(widget) + 1; above < siblings.size(); ++above) {
            region -= coverOver(siblings[above], bounds);
        }
    }
    return region;
}

/// What of `region` lies beneath the translucent widgets that are laid over `owner`.
Dimmed dimmedOver(const QRegion& region, const QWidget* owner) {
    const QRect bounds = boundsInWindow(owner);
    Dimmed dimmed;
    for (const QWidget* widget = owner; !widget->isWindow(); widget = widget->parentWidget()) {
        const QObjectList& siblings = widget->parentWidget()->children();
        for (qsizetype above = siblings.indexOf(widget) + 1; above < siblings.size(); ++above) {
            dimOver(siblings[above], bounds, dimmed);
        }
    }
    dimmed.region &= region;
    return dimmed;
}

/// Counts the changes to any widget of the application that can change what `uncovered` gives: a widget's place,
/// size, visibility, stacking, holder, children or properties.
class WidgetChanges : public QObject {
public:
    static std::uint64_t count() {
        static QPointer<WidgetChanges> watching;
        if (!watching) {
            watching = new WidgetChanges(QCoreApplication::instance());
            ++count_; // what an application before it did is no guide
        }
        return count_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ZOrderChange:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::ParentChange:
        case QEvent::DynamicPropertyChange: ++count_; break;
        default: break;
        }
        return false;
    }

private:
    // Its filter sees the events of every object of the main thread, where the widgets live.
    explicit WidgetChanges(QCoreApplication* application) : QObject(application) {
        application->installEventFilter(this);
    }

    static inline std::uint64_t count_ = 0;
};

} // namespace

class Overlay : public QWidget {
public:
    static Overlay* of(QWidget* window) {
        auto* existing = window->findChild<QWidget*>(kOverlayName, Qt::FindDirectChildrenOnly);
        return existing ? static_cast<Overlay*>(existing) : new Overlay(window);
    }

    void add(Decoration* decoration) {
        const auto above = std::ranges::upper_bound(decorations_, decoration->layer_, {}, &Decoration::layer_);
        decorations_.insert(above, decoration);
    }

    void remove(Decoration* decoration) { std::erase(decorations_, decoration); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (event->type() == QEvent::ChildPolished || event->type() == QEvent::LayoutRequest) raise();
        return false;
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (Decoration* decoration : decorations_) {
            if (!event->region().intersects(decoration->painted_)) continue;
            decoration->paintKept(painter, event->region() & decoration->area().area);
        }
    }

private:
    explicit Overlay(QWidget* window) : QWidget(window) {
        setObjectName(kOverlayName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
    }

    std::vector<Decoration*> decorations_;
};

Decoration::Decoration(QWidget* owner, Layer layer, int reach, Paint paint)
    : owner_(owner), layer_(layer), reach_(reach), paint_(std::move(paint)) {
    owner->installEventFilter(this);
}

Decoration::~Decoration() {
    detach();
}

void Decoration::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (visible && owner_->isVisible()) {
        attach();
    } else {
        detach();
    }
}

void Decoration::setReach(int reach) {
    reach_ = reach;
    update();
}

void Decoration::update() {
    kept_.clear();
    dimmedKept_.clear();
    if (!overlay_) return;
    overlay_->update(painted_);
    const QRect bounds = boundsInWindow(owner_);
    painted_ = bounds.adjusted(-reach_, -reach_, reach_, reach_);
    if (layer_ == Layer::overflow) painted_ -= bounds;
    overlay_->update(painted_);
}

// Video beneath a decoration repaints it with each frame, which then only lays what it kept over the frame.
void Decoration::paintKept(QPainter& painter, const QRegion& region) {
    if (region.isEmpty()) return;
    const QRect box = painted_.boundingRect();
    const double scale = painter.device()->devicePixelRatioF();
    if (kept_.isNull() || keptBox_ != box || kept_.image().devicePixelRatio() != scale) {
        QImage drawing(box.size() * scale, QImage::Format_ARGB32_Premultiplied);
        drawing.setDevicePixelRatio(scale);
        drawing.fill(Qt::transparent);
        keptBox_ = box;
        {
            QPainter layer(&drawing);
            layer.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            layer.translate(boundsInWindow(owner_).topLeft() - box.topLeft());
            paint_(layer);
        }
        kept_.keep(std::move(drawing), box.topLeft());
        dimmedKept_.clear();
    }
    const Area& shown = this->area();
    if (shown.dimmed.region.isEmpty()) {
        kept_.paint(painter, region);
        return;
    }
    kept_.paint(painter, region - shown.dimmed.region);
    // Beneath a scrim, the drawing is darkened as what it lies over is: the scrim's colour over its pixels alone, which
    // laid over the darkened window gives the same as the scrim laid over the drawing and the window.
    if (dimmedKept_.isNull() || dimmedColour_ != shown.dimmed.colour || dimmedKept_.at() != kept_.at()) {
        QImage dimmed = kept_.image().copy();
        {
            QPainter tint(&dimmed);
            tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            tint.fillRect(QRectF(QPointF(), QSizeF(dimmed.size()) / dimmed.devicePixelRatio()), shown.dimmed.colour);
        }
        dimmedKept_.keep(std::move(dimmed), kept_.at());
        dimmedColour_ = shown.dimmed.colour;
    }
    dimmedKept_.paint(painter, region & shown.dimmed.region);
}

// Each paint of the overlay asks for it, and it stays the same until a widget changes or the decoration moves.
const Decoration::Area& Decoration::area() {
    const std::uint64_t changes = WidgetChanges::count();
    if (area_.changes == changes && area_.of == painted_) return area_;
    if (layer_ == Layer::floating) {
        area_ = {changes, painted_, painted_, {}};
    } else {
        const QRegion area = uncovered(painted_, owner_);
        area_ = {changes, painted_, area, dimmedOver(area, owner_)};
    }
    return area_;
}

void Decoration::attach() {
    detach();
    overlay_ = Overlay::of(owner_->window());
    overlay_->add(this);
    overlay_->raise();
    for (QWidget* widget = owner_; !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget == owner_) continue;
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
    }
    update();
}

void Decoration::detach() {
    for (const auto& widget : watched_) {
        if (widget) widget->removeEventFilter(this);
    }
    watched_.clear();
    if (!overlay_) return;
    overlay_->update(painted_);
    overlay_->remove(this);
    overlay_ = nullptr;
    painted_ = {};
}

bool Decoration::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) update();
    if (watched == owner_ && event->type() == QEvent::Show && visible_) attach();
    if (watched == owner_ && event->type() == QEvent::Hide) detach();
    return false;
}

QWidget* overlayOf(QWidget* widget) {
    Overlay* overlay = Overlay::of(widget->window());
    overlay->raise();
    return overlay;
}

void setCoversDecorations(QWidget* widget, bool covers) {
    widget->setProperty(kCoversProperty, covers);
}

void setClipsDecorations(QWidget* widget) {
    widget->setProperty(kClipsProperty, true);
}

void setDimsDecorations(QWidget* widget, std::optional<QColor> colour) {
    widget->setProperty(kDimsProperty, colour ? QVariant(*colour) : QVariant());
}

} // namespace zv
