#include "ui/kit/design/view.h"

#include "ui/kit/design/accessible_view.h"
#include "ui/kit/design/kept_layer.h"
#include "ui/kit/design/plain_text.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include <cmath>

namespace zv {
namespace {

CoverFinder coverFinder = nullptr;

} // namespace

void setCoverFinder(CoverFinder finder) {
    coverFinder = finder;
}

QRegion coveredFromAbove(const QWidget& widget) {
    return coverFinder ? coverFinder(widget) : QRegion();
}

bool paintsWindowOf(const QWidget& widget, const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    QBackingStore* store = widget.window()->backingStore();
    return engine && store && store->paintDevice() == engine->paintDevice();
}

View::View(QWidget* parent) : QWidget(parent) {
    installViewAccessibility();
}

void View::redraw() {
    kept_.clear();
    update();
    if (overflow_) overflow_->update();
    if (focusRing_) focusRing_->update();
}

void View::refresh() {
    // A fader that moves must not make its window lay itself out again.
    const QSize wanted = sizeHint();
    if (wanted != measured_ || hasHeightForWidth()) updateGeometry();
    measured_ = wanted;
    redraw();
    if (isVisible()) announceAccessibleChange(this);
}

void View::setOverflow(int reach) {
    overflowReach_ = reach;
    if (!overflow_ && reach > 0) {
        overflow_ = std::make_unique<Decoration>(this, Decoration::Layer::overflow, reach,
                                                 [this](QPainter& painter) { paintFaded(painter); });
    }
    if (!overflow_) return;
    overflow_->setReach(reach);
    overflow_->setVisible(reach > 0);
}

void View::setKeepsPainting(bool keeps) {
    keepsPainting_ = keeps;
    kept_.clear();
    update();
}

void View::setDisabledOpacity(double opacity) {
    disabledOpacity_ = opacity;
    redraw();
}

void View::followName(LiveText text) {
    observe(this, [this, text = std::move(text)] { setAccessibleName(text()); });
}

void View::followHelp(LiveText text) {
    observe(this, [this, text = std::move(text)] { setHelp(this, text()); });
}

void View::setAccessibility(Accessibility accessibility) {
    accessibility_ = std::move(accessibility);
}

Shape View::focusShape() const {
    return {bounds(), ZVSpace::s};
}

void View::environmentChanged() {
    updateGeometry();
    redraw();
}

bool View::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Polish || type == environmentChangeEvent()) {
        environmentChanged();
        updateFocusRing();
    } else if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        updateFocusRing();
    } else if (type == QEvent::EnabledChange) {
        redraw();
    } else if (type == QEvent::PaletteChange || type == QEvent::StyleChange || type == QEvent::FontChange) {
        kept_.clear();
    }
    return QWidget::event(event);
}

void View::paintEvent(QPaintEvent* event) {
    if (drawsNothing_) return;
    QPainter painter(this);
    if (keepsPainting_) return paintKept(painter, event->region());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintFaded(painter);
}

void View::paint(QPainter&) {
    drawsNothing_ = true;
}

void View::paintKept(QPainter& painter, const QRegion& region) {
    const double scale = painter.device()->devicePixelRatioF();
    const QImage& kept = kept_.image();
    if (kept.isNull() || kept.size() != size() * scale || kept.devicePixelRatio() != scale) {
        QImage drawing(size() * scale, QImage::Format_ARGB32_Premultiplied);
        drawing.setDevicePixelRatio(scale);
        drawing.fill(Qt::transparent);
        {
            QPainter layer(&drawing);
            layer.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            paintFaded(layer);
        }
        kept_.keep(std::move(drawing));
    }
    // In the window's own painting, where an opaque picture painted after this view covers it, what would be laid
    // there is painted over.
    const QRegion covered =
        region.intersects(kept_.covers()) && paintsWindowOf(*this, painter) ? coveredFromAbove(*this) : QRegion();
    kept_.paint(painter, covered.isEmpty() ? region : region - covered);
}

void View::paintFaded(QPainter& painter) {
    const QRect reach = rect().adjusted(-overflowReach_, -overflowReach_, overflowReach_, overflowReach_);
    paintWithOpacity(painter, reach, looksEnabled() ? 1 : disabledOpacity_,
                     [this](QPainter& target) { paint(target); });
}

namespace {

/// Tells a view whose focus lies in its proxy, such as a field's plate, when the proxy takes or loses the keyboard,
/// which only the proxy hears of.
class ProxyFocusWatch : public QObject {
public:
    ProxyFocusWatch(QObject* view, QObject* proxy, std::function<void()> changed)
        : QObject(view), changed_(std::move(changed)) {
        proxy->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

} // namespace

void View::ringWhileFocused(QWidget* control) {
    ringedControl_ = control;
    updateFocusRing();
}

void View::updateFocusRing() {
    if (QWidget* watched = ringedControl_ ? ringedControl_ : focusProxy(); watched && !proxyWatch_)
        proxyWatch_ = std::make_unique<ProxyFocusWatch>(this, watched, [this] { updateFocusRing(); });
    // A view that Tab never stops at holds the keyboard only as a place to start from, as the stage does when a
    // session opens: it is no control, and a ring around it would read as a state of its own.
    const bool stop = focusProxy() || (focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    const bool focused = (hasFocus() && stop) || (ringedControl_ && ringedControl_->hasFocus());
    const auto ring = focused ? environment().zvFocusRing : std::nullopt;
    if (!ring || !ring->visible) return focusRing_.reset();

    const auto paintRing = [this, ring](QPainter& painter) {
        strokeBorder(painter, focusShape().inset(ring->inset - ring->width / 2), ring->color, ring->width);
    };
    const int reach = static_cast<int>(std::ceil(std::abs(ring->inset) + ring->width));
    focusRing_ = std::make_unique<Decoration>(this, Decoration::Layer::ring, reach, paintRing);
    focusRing_->setVisible(true);
}

Canvas::Canvas(QSize size, Paint paint, QWidget* parent) : View(parent), paint_(std::move(paint)) {
    if (size.isValid()) {
        setFixedSize(size);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    setAccessibility({.hidden = true});
}

} // namespace zv
