#include "ui/kit/design/view.h"

#include "ui/kit/design/accessible_view.h"
#include "ui/kit/design/plain_text.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include <cmath>

namespace zv {
namespace {

/// The blocks of `image` that hold a pixel that is not clear, in its points.
QRegion coveredBlocks(const QImage& image) {
    constexpr int kBlock = 16;
    const double scale = image.devicePixelRatio();
    QRegion covered;
    for (int top = 0; top < image.height(); top += kBlock) {
        const int bottom = std::min(top + kBlock, image.height());
        int runStart = -1;
        for (int left = 0;; left += kBlock) {
            const bool inside = left < image.width();
            bool holds = false;
            for (int y = top; inside && y < bottom && !holds; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                holds = std::any_of(row + left, row + std::min(left + kBlock, image.width()),
                                    [](QRgb pixel) { return pixel != 0; });
            }
            if (holds) {
                if (runStart < 0) runStart = left;
                continue;
            }
            if (runStart >= 0) {
                const QRectF pixels(runStart, top, std::min(left, image.width()) - runStart, bottom - top);
                covered += QRectF(pixels.topLeft() / scale, pixels.size() / scale).toAlignedRect();
                runStart = -1;
            }
            if (!inside) break;
        }
    }
    return covered;
}

CoverFinder coverFinder = nullptr;

} // namespace

void setCoverFinder(CoverFinder finder) {
    coverFinder = finder;
}

QRegion coveredFromAbove(const QWidget& widget) {
    return coverFinder ? coverFinder(widget) : QRegion();
}

View::View(QWidget* parent) : QWidget(parent) {
    installViewAccessibility();
}

void View::redraw() {
    kept_ = {};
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
    kept_ = {};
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
        kept_ = {};
    }
    return QWidget::event(event);
}

void View::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (keepsPainting_) return paintKept(painter, event->region());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintFaded(painter);
}

void View::paintKept(QPainter& painter, const QRegion& region) {
    const double scale = painter.device()->devicePixelRatioF();
    if (kept_.isNull() || kept_.size() != size() * scale || kept_.devicePixelRatio() != scale) {
        kept_ = QImage(size() * scale, QImage::Format_ARGB32_Premultiplied);
        kept_.setDevicePixelRatio(scale);
        kept_.fill(Qt::transparent);
        {
            QPainter layer(&kept_);
            layer.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            paintFaded(layer);
        }
        keptCovers_ = coveredBlocks(kept_);
    }
    // Rectangle by rectangle, each copy takes the raster engine's straight path: blending within one clip rectangle,
    // on this thread, over only the blocks that hold something.
    for (const QRect& part : region& keptCovers_) {
        painter.setClipRect(part);
        painter.drawImage(QPoint(), kept_);
    }
}

void View::paintFaded(QPainter& painter) {
    const QRect reach = rect().adjusted(-overflowReach_, -overflowReach_, overflowReach_, overflowReach_);
    paintWithOpacity(painter, reach, looksEnabled() ? 1 : disabledOpacity_,
                     [this](QPainter& target) { paint(target); });
}

void View::updateFocusRing() {
    const auto ring = hasFocus() ? environment().zvFocusRing : std::nullopt;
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
