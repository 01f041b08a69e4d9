#include "ui/kit/video/picture_view.h"

#include "os/clock.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace zv {
namespace {

/// How long what lies beneath a rounded view is trusted to stay as it was, in seconds.
constexpr double kUnderlaySeconds = 1;

/// The view that captures what lies beneath it, which paints nothing meanwhile; the other views that paint into
/// that capture draw the pictures that they have.
const ZVVMetalView* capturingUnderlay = nullptr;

/// Every view that there is, so that one learns what lies beneath it without searching its window.
std::vector<const ZVVMetalView*>& allViews() {
    static std::vector<const ZVVMetalView*> views;
    return views;
}

/// The four squares that hold the rounded-off corners, in the picture's points, for `radius` in them.
QRegion cornerSquares(const QRectF& bounds, double radius) {
    const int side = static_cast<int>(std::ceil(radius)) + 1;
    const QRect box = bounds.toAlignedRect();
    QRegion squares;
    for (const QPoint corner :
         {box.topLeft(), QPoint(box.right() - side + 1, box.top()), QPoint(box.left(), box.bottom() - side + 1),
          box.bottomRight() - QPoint(side - 1, side - 1)})
        squares += QRect(corner, QSize(side, side));
    return squares;
}

/// Whether Qt paints `lower` before `upper`, which then lies above it where the two overlap.
bool paintedBefore(const QWidget* lower, const QWidget* upper) {
    std::vector<const QWidget*> upperLine;
    for (const QWidget* widget = upper; widget; widget = widget->parentWidget()) upperLine.push_back(widget);
    const QWidget* lowerChild = nullptr;
    for (const QWidget* widget = lower; widget; lowerChild = widget, widget = widget->parentWidget()) {
        const auto common = std::ranges::find(upperLine, widget);
        if (common == upperLine.end()) continue;
        if (common == upperLine.begin()) return false; // `upper` holds `lower`
        if (!lowerChild) return true;                  // `lower` holds `upper`
        const QObjectList& children = widget->children();
        return children.indexOf(lowerChild) < children.indexOf(*std::prev(common));
    }
    return false;
}

/// Where a widget lies in its window, the part of it that its holders do not cut off, and what the masks of the widget
/// and of its holders leave of it, where there are any, in its own points.
struct PlaceInWindow {
    QPoint at;
    QRect shown;
    std::optional<QRegion> masked;
};

// What a holder cuts off, and what a mask of the widget or of a holder leaves out, is all that can keep an opaque
// picture from showing: whatever else lies over it is painted after it, so that what lies beneath the picture does
// not show there either.
PlaceInWindow placeInWindow(const QWidget& widget) {
    PlaceInWindow place{.shown = widget.rect()};
    QPoint innerAt; // the place of `inner` in the widget's points
    for (const QWidget* inner = &widget;; inner = inner->parentWidget()) {
        // Qt paints a masked widget, and all that it holds, only within its mask.
        if (const QRegion mask = inner->mask(); !mask.isEmpty())
            place.masked = place.masked ? *place.masked & mask.translated(innerAt) : mask.translated(innerAt);
        if (inner->isWindow() || !inner->parentWidget()) break;
        innerAt -= inner->pos();
        place.shown &= QRect(innerAt, inner->parentWidget()->size());
    }
    place.at = -innerAt;
    return place;
}

/// The whole points of `area`, in pixels, that no rounded-off corner of `radius` points touches.
QRegion solidPart(const QRect& area, const QSizeF& bounds, double radius, double ratio) {
    const QRect points(
        QPoint(static_cast<int>(std::ceil(area.left() / ratio)), static_cast<int>(std::ceil(area.top() / ratio))),
        QPoint(static_cast<int>(std::floor((area.right() + 1) / ratio)) - 1,
               static_cast<int>(std::floor((area.bottom() + 1) / ratio)) - 1));
    if (radius <= 0) return points;
    return QRegion(points) - cornerSquares({{}, bounds}, std::min({radius, bounds.width() / 2, bounds.height() / 2}));
}

/// The pixels of `image` in `region` become those of `from`, or transparent without it.
void replacePixels(QImage& image, const QRegion& region, const QImage* from) {
    for (const QRect& part : region) {
        const auto bytes = static_cast<std::size_t>(part.width()) * sizeof(QRgb);
        for (int y = part.top(); y <= part.bottom(); ++y) {
            std::uint8_t* row = image.scanLine(y) + part.left() * sizeof(QRgb);
            if (from) {
                std::memcpy(row, from->constScanLine(y) + part.left() * sizeof(QRgb), bytes);
            } else {
                std::memset(row, 0, bytes);
            }
        }
    }
}

/// The pixels that rounding off the corners of `image` by `radius` points may touch.
QRegion cornerPixels(const QImage& image, double radius) {
    const double ratio = image.devicePixelRatio();
    return cornerSquares(QRectF(image.rect()), std::ceil((std::ceil(radius) + 1) * ratio));
}

/// Radius in the picture's points. Without `underlay` the corners become transparent; with it they show it.
void cutCorners(QImage& picture, double radius, const QImage* underlay = nullptr) {
    const QRectF bounds({}, picture.deviceIndependentSize());
    radius = std::min({radius, bounds.width() / 2, bounds.height() / 2});
    QPainterPath corners;
    corners.addRect(bounds.adjusted(-1, -1, 1, 1));
    corners.addRoundedRect(bounds, radius, radius);
    QPainter painter(&picture);
    painter.setClipRegion(cornerSquares(bounds, radius));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners, Qt::black);
    if (!underlay) return;
    // What shows through the corners, under the picture, as if the picture were laid over it.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.drawImage(0, 0, *underlay);
}

} // namespace

/// Giving a widget a graphics effect tells the widgets that it holds nothing, and Qt paints nothing beneath an opaque
/// one: before each paint of a window, a view that an effect has come over since its last frame stops being opaque,
/// and the window paints what lies beneath it again.
class ZVVMetalView::EffectWatch : public QObject {
public:
    static void watch(QWidget* window) {
        // The application owns it, and a program may make an application again after one has gone.
        static QPointer<EffectWatch> watch;
        if (!watch) watch = new EffectWatch(QCoreApplication::instance());
        window->installEventFilter(watch); // once, however often it is asked
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

// Qt's painter rounds a corner off by scaling each channel of a pixel by what its path leaves uncovered there, and
// an opaque white picture rounded off so keeps exactly that factor in each pixel's alpha.
CornerMask::CornerMask(const QImage& picture, double radius)
    : size_(picture.size()), ratio_(picture.devicePixelRatio()), radius_(radius) {
    QImage white(size_, ZVVRenderer::kTargetFormat);
    white.setDevicePixelRatio(ratio_);
    white.fill(0xFFFFFFFF);
    cutCorners(white, radius);
    for (int y = 0; y < white.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(white.constScanLine(y));
        for (int x = 0; x < white.width(); ++x) {
            const int kept = qAlpha(row[x]);
            if (kept == 255) continue;
            if (spans_.empty() || spans_.back().y != y || spans_.back().x + spans_.back().length != x)
                spans_.push_back({x, y, static_cast<int>(factors_.size()), 0});
            factors_.push_back(static_cast<std::uint8_t>(kept));
            ++spans_.back().length;
        }
    }
}

bool CornerMask::fits(const QImage& picture, double radius) const {
    return size_ == picture.size() && ratio_ == picture.devicePixelRatio() && radius_ == radius;
}

// Each channel times the factor over 255, rounded as Qt's painter rounds it.
void CornerMask::apply(QImage& picture) const {
    for (const Span& span : spans_) {
        auto* pixel = reinterpret_cast<QRgb*>(picture.scanLine(span.y)) + span.x;
        const std::uint8_t* factor = factors_.data() + span.first;
        for (int i = 0; i < span.length; ++i) {
            const std::uint32_t kept = factor[i];
            std::uint32_t low = (pixel[i] & 0xFF00FF) * kept;
            low = ((low + ((low >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
            std::uint32_t high = ((pixel[i] >> 8) & 0xFF00FF) * kept;
            high = (high + ((high >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
            pixel[i] = high | low;
        }
    }
}

void ZVVMetalView::roundOffCorners(double radius) {
    if (!cornerMask_ || !cornerMask_->fits(picture_, radius)) cornerMask_.emplace(picture_, radius);
    cornerMask_->apply(picture_);
}

ZVVMetalView::ZVVMetalView(ZVVBusPtr bus, QWidget* parent) : View(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibility({.role = QAccessible::Graphic, .hidden = true});
    setBus(std::move(bus));
    allViews().push_back(this);
    setCoverFinder(&ZVVMetalView::coveredOver);
}

ZVVMetalView::~ZVVMetalView() {
    std::erase(allViews(), this);
}

void ZVVMetalView::setBus(ZVVBusPtr bus) {
    if (bus == bus_) return;
    bus_ = std::move(bus);
    registration_ = bus_ ? bus_->addSink(*this) : nullptr;
    frame_.reset();
    state_ = ZVVState::off;
    invalidate();
}

void ZVVMetalView::setFocusPoint(QPointF focus) {
    if (std::exchange(placement_.focus, focus) == focus) return;
    const bool nextFrameIsComing = state_ == ZVVState::live && frame_;
    if (!nextFrameIsComing) invalidate();
}

void ZVVMetalView::zvvBus(ZVVFrameBus&, const ZVVFramePtr& frame, ZVVState state) {
    state_ = state;
    frame_ = state == ZVVState::off ? nullptr : frame;
    invalidate(true);
}

void ZVVMetalView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    invalidate();
}

void ZVVMetalView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    EffectWatch::watch(window());
    renderIfStale();
}

void ZVVMetalView::changeEvent(QEvent* event) {
    View::changeEvent(event);
    // What lies beneath may look different now.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::EnabledChange) {
        underlay_ = {};
        invalidate();
    }
}

// Whether the view is opaque has to be known before Qt paints what lies behind it.
void ZVVMetalView::invalidate(bool newFrame) {
    const QRect before = stale_ || picture_.isNull() ? QRect() : pictureArea_;
    const bool wasOpaque = opaque_;
    const double underlaidBefore = underlayTime_;
    stale_ = true;
    // Nothing is drawn for a window that shows nothing; it paints its latest frame when it is shown again.
    if (isVisible() && onScreen()) renderIfStale();
    if (stale_) opaque_ = false;
    markOpaque();
    // A blur spreads each change of the picture over the view and past it, as far as the effect reaches, but Qt
    // repaints that far only around the widget that has the effect.
    if (QWidget* holder = effectHolder()) return holder->update();
    // A new frame where the last one lay changes nothing around it, which stays clear or shows what lies beneath
    // as it was captured.
    if (newFrame && !stale_ && !before.isEmpty() && pictureArea_ == before && opaque_ == wasOpaque &&
        underlayTime_ == underlaidBefore) {
        const double ratio = devicePixelRatioF();
        const QRect area = QRectF(QPointF(before.topLeft()) / ratio, QSizeF(before.size()) / ratio).toAlignedRect();
        return update(QRegion(area) - coveredAbove());
    }
    update();
}

// Where a view above shows an opaque picture, what this one shows beneath it is painted over entirely, and what is
// laid over that lies over the other picture, not over this one: a new frame of this one changes nothing there.
QRegion ZVVMetalView::coveredOver(const QWidget& widget) {
    QRegion covered;
    const QWidget* window = widget.window();
    const QPoint widgetAt = placeInWindow(widget).at;
    for (const ZVVMetalView* other : allViews()) {
        if (other == &widget || other->window() != window || !other->showsWhatItDrew() ||
            !paintedBefore(&widget, other))
            continue;
        const auto [at, shown, masked] = placeInWindow(*other);
        QRegion part = other->solid_ & shown;
        if (masked) part &= *masked;
        covered += part.translated(at - widgetAt);
    }
    return covered;
}

// Painted as drawn, every opaque pixel of the picture replaces what lies beneath it.
bool ZVVMetalView::showsWhatItDrew() const {
    // Qt paints nothing of a widget whose updates are off, which then shows what lies beneath it.
    return isVisible() && isEnabled() && updatesEnabled() && !stale_ && !picture_.isNull() &&
           picture_.size() == pixelSize() && !underEffect();
}

bool ZVVMetalView::EffectWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest) return false;
    for (const ZVVMetalView* view : allViews()) {
        // Each of them was made as a view that may change.
        if (view->window() == watched) const_cast<ZVVMetalView*>(view)->leaveOpaqueUnderEffect();
    }
    return false;
}

void ZVVMetalView::leaveOpaqueUnderEffect() {
    if (!testAttribute(Qt::WA_OpaquePaintEvent) || !underEffect()) return;
    markOpaque();
    window()->update(QRect(mapTo(window(), QPoint()), size()));
}

bool ZVVMetalView::underEffect() const {
    for (const QWidget* widget = this; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (widget->graphicsEffect()) return true;
    }
    return false;
}

QWidget* ZVVMetalView::effectHolder() {
    QWidget* holder = nullptr;
    for (QWidget* widget = this; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (widget->graphicsEffect()) holder = widget;
    }
    return holder;
}

// Qt paints nothing of what lies beneath an opaque widget, even where an effect on the widget or a holder of it lays
// it faded, or blurred off its edges: there the picture would be laid over what the window showed before.
void ZVVMetalView::markOpaque() {
    setAttribute(Qt::WA_OpaquePaintEvent, opaque_ && !underEffect());
}

bool ZVVMetalView::onScreen() const {
    const QWidget* top = window();
    if (top->isMinimized()) return false;
    const QWindow* handle = top->windowHandle();
    return !handle || handle->isExposed();
}

void ZVVMetalView::renderIfStale() {
    // Each reading of the pixels a point asks the window's screen; a frame reads it once.
    const double ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    const bool showsPicture = frame_ && !pixels.isEmpty();
    if (!showsPicture) {
        picture_ = {};
        solid_ = {};
        drawnFrame_ = {};
        paintedStraight_ = {};
        complete_ = true;
        return;
    }
    if (!stale_ && picture_.size() == pixels) return;
    const bool fresh = picture_.size() != pixels || picture_.devicePixelRatio() != ratio;
    if (picture_.size() != pixels) picture_ = QImage(pixels, ZVVRenderer::kTargetFormat);
    picture_.setDevicePixelRatio(ratio);

    // Around a picture where the last one lay, what lies beneath is still there, unless the picture is new.
    const QRect kept = fresh ? QRect() : underlaidAround_;
    underlaidAround_ = {};
    const double radius = faceCircle_ ? std::min(width(), height()) / 2.0 : cornerRadius_;
    const bool covers = renderFrameOfBus(kept, radius);
    const bool keptAround = !covers && !kept.isEmpty() && pictureArea_ == kept;
    if (radius <= 0 && covers) {
        opaque_ = isEnabled();
    } else if (isEnabled() && (covers || !pictureArea_.isEmpty())) {
        opaque_ = fillAround(radius, covers, keptAround);
    } else {
        if (keptAround) replacePixels(picture_, QRegion(picture_.rect()) - pictureArea_, nullptr);
        if (radius > 0) roundOffCorners(radius);
        opaque_ = false;
    }
    solid_ = solidPart(pictureArea_, picture_.deviceIndependentSize(), radius, ratio);
    markOpaque();
    stale_ = false;
    ++framesDrawn_;
}

bool ZVVMetalView::fillAround(double radius, bool covers, bool keptAround) {
    const QRegion around = QRegion(picture_.rect()) - pictureArea_;
    if (capturingUnderlay != nullptr || !window() || liesOverVideo()) {
        if (keptAround) replacePixels(picture_, around, nullptr);
        if (radius > 0) roundOffCorners(radius);
        return false;
    }
    const double now = os::monotonicSeconds();
    const bool moved = mapTo(window(), QPoint()) != underlayAt_;
    // The picture has just been sized to the view's pixels.
    const bool recaptured = underlay_.size() != picture_.size() || moved || now - underlayTime_ >= kUnderlaySeconds;
    if (recaptured) captureUnderlay();
    const QRegion corners = radius > 0 ? cornerPixels(picture_, radius) : QRegion();
    // A picture clear of the corners leaves them to what lies around it, which shows what lies beneath.
    const bool roundsPicture = covers || corners.intersects(pictureArea_);
    if (radius > 0 && roundsPicture) cutCorners(picture_, radius, &underlay_);
    if (covers) return true;
    // Around the picture, all is clear: what lies beneath shows there as it stands. Of what was kept there, only
    // the rounded-off corners have been drawn over since, if any.
    if (!keptAround || recaptured) {
        replacePixels(picture_, around, &underlay_);
    } else if (roundsPicture) {
        replacePixels(picture_, around & corners, &underlay_);
    }
    underlaidAround_ = pictureArea_;
    return true;
}

// A picture beneath moves with its own frames, which a kept capture would not show.
bool ZVVMetalView::liesOverVideo() const {
    const QRect place(mapTo(window(), QPoint()), size());
    for (const ZVVMetalView* other : allViews()) {
        if (other == this || other->window() != window() || !other->isVisible() || !other->frame_ ||
            !paintedBefore(other, this))
            continue;
        if (QRect(other->mapTo(window(), QPoint()), other->size()).intersects(place)) return true;
    }
    return false;
}

void ZVVMetalView::captureUnderlay() {
    // The same image each time, so that the memory is not given back and asked for anew every second.
    if (underlay_.size() != pixelSize()) underlay_ = QImage(pixelSize(), ZVVRenderer::kTargetFormat);
    underlay_.setDevicePixelRatio(devicePixelRatioF());
    underlay_.fill(Qt::transparent);
    underlayAt_ = mapTo(window(), QPoint());
    underlayTime_ = os::monotonicSeconds();
    // What each widget that holds this view paints of itself, from the window down, and after each, what its
    // children that Qt paints before the next holder paint, as the stage's content and shade lie beneath the self
    // view; its other children lie above the view, and video beneath it keeps the corners transparent.
    std::vector<QWidget*> line{this};
    for (QWidget* holder = parentWidget(); holder; holder = holder->isWindow() ? nullptr : holder->parentWidget())
        line.push_back(holder);
    QPainter painter(&underlay_);
    capturingUnderlay = this;
    for (std::size_t index = line.size() - 1; index > 0; --index) {
        QWidget* holder = line[index];
        const QRect place(mapTo(holder, QPoint()), size());
        holder->render(&painter, {}, place,
                       holder->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        for (QObject* object : holder->children()) {
            if (object == line[index - 1]) break;
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || !child->isVisible()) continue;
            const QRect overlap = child->geometry() & place;
            if (overlap.isEmpty()) continue;
            child->render(&painter, overlap.topLeft() - place.topLeft(), overlap.translated(-child->pos()),
                          QWidget::DrawChildren);
        }
    }
    capturingUnderlay = nullptr;
}

QRect ZVVMetalView::drawnWherePainted(const QRect& shown, double radius) const {
    if (radius <= 0) return shown;
    const QRegion corners = cornerPixels(picture_, radius);
    if (!corners.intersects(shown)) return shown;
    // The height of the squares that hold the corners, as `cornerPixels` makes them.
    const int side = static_cast<int>(std::ceil((std::ceil(radius) + 1) * picture_.devicePixelRatio())) + 1;
    return shown & QRect(0, side, picture_.width(), picture_.height() - 2 * side);
}

bool ZVVMetalView::renderFrameOfBus(const QRect& keptAround, double radius) {
    drawnFrame_ = frame_;
    paintedStraight_ = {};
    complete_ = true;
    const auto drawn = [this](bool covers) {
        pictureArea_ = renderer_.drawn();
        return covers;
    };
    // Of an upright frame, most of the picture is drawn where it is painted, rather than here and then copied there.
    const auto drawnStraight = [&](const VideoPlacement& placement) {
        if (frame_->uprightTurn() == 0) {
            drawnAs_ = placement;
            paintedStraight_ = drawnWherePainted(ZVVRenderer::placed(*frame_, picture_.size(), placement), radius);
            complete_ = paintedStraight_.isEmpty();
        }
        return drawn(renderer_.draw(*frame_, picture_, placement, keptAround, paintedStraight_));
    };
    const bool pending = bus_->contentPending();
    if (faceCircle_) {
        const QRectF face = bus_->faceRect();
        if (!pending && !face.isEmpty())
            return drawn(renderer_.draw(*frame_, picture_, {.fill = true, .crop = face}, keptAround));
        picture_.fill(Qt::transparent);
        pictureArea_ = {};
        return false;
    }
    if (pending) {
        renderer_.drawBackdrop(*frame_, picture_, false, placement_.focus, false);
        return drawn(true);
    }
    if (const QRectF screen = bus_->contentRect(); !screen.isEmpty()) {
        return drawnStraight({.crop = screen});
    }
    if (!backdrop_) return drawnStraight(placement_);
    renderer_.drawBackdrop(*frame_, picture_, placement_.mirrored, placement_.focus, strongBlur_);
    return drawn(true);
}

// Rectangle by rectangle, a picture is copied or blended on this thread; within a clip of several rectangles Qt's
// raster engine hands it in pieces to the threads of its pool and waits for them, which costs more than it saves.
void ZVVMetalView::paintEvent(QPaintEvent* event) {
    if (!capturingUnderlay) renderIfStale();
    // Where every pixel of the picture is opaque, copying it gives what blending it would.
    copies_ = (event->region() - solid_).isEmpty();
    if (event->region().rectCount() <= 1) {
        View::paintEvent(event);
        copies_ = false;
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        paint(painter);
    }
    copies_ = false;
}

void ZVVMetalView::paint(QPainter& painter) {
    if (capturingUnderlay == this) return;
    if (!capturingUnderlay) renderIfStale();
    if (opaque_ || (copies_ && painter.opacity() == 1)) {
        // Every pixel of the picture that is painted is opaque: copying it gives what blending it would.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    // The picture has the view's pixels: without smoothing, Qt copies or blends it on this thread, where with it,
    // it hands the picture in pieces to the threads of its pool.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (paintStraight(painter)) return;
    completePicture();
    painter.drawImage(0, 0, picture_);
}

void ZVVMetalView::completePicture() {
    if (complete_) return;
    complete_ = true;
    const QRect& part = paintedStraight_;
    renderer_.drawPart(*drawnFrame_, picture_.size(), drawnAs_, part,
                       picture_.scanLine(part.top()) + part.left() * sizeof(QRgb), picture_.bytesPerLine());
}

// The raster engine's own image, which it writes where it paints, whether the window's backing store or an image
// that the view is rendered into: of it, what the painter paints on is its clip, and the view's pixels lie where its
// transform puts them. Every pixel drawn there is opaque, so that writing it gives what copying or blending it would.
bool ZVVMetalView::paintStraight(QPainter& painter) {
    if (complete_ || picture_.isNull()) return false;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.opacity() != 1) return false;
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    // Whole pixels of the view on whole pixels of the image.
    const QTransform toDevice = painter.deviceTransform();
    const double ratio = picture_.devicePixelRatio();
    const bool whole = toDevice.type() <= QTransform::TxScale && toDevice.m11() == ratio && toDevice.m22() == ratio &&
                       ratio == std::round(ratio) && toDevice.dx() == std::round(toDevice.dx()) &&
                       toDevice.dy() == std::round(toDevice.dy());
    if (!whole) return false;
    const QPoint offset(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));

    QRegion clip = engine->systemClip().isEmpty() ? QRegion(image->rect()) : engine->systemClip() & image->rect();
    if (painter.hasClipping()) clip &= toDevice.map(painter.clipRegion());
    clip &= QRect(offset, picture_.size());
    const QRect straight = paintedStraight_.translated(offset);
    const QRegion shown = clip & straight;
    // In the window's own painting, what the opaque pictures of views above this one cover is painted over by them.
    QRegion covered;
    if (QBackingStore* store = shown.isEmpty() ? nullptr : window()->backingStore();
        store && store->paintDevice() == device)
        covered = shown & toDevice.map(coveredAbove());
    // Rectangles of one band that lie apart only by what is covered are drawn as one: each row is converted once.
    std::vector<QRect> parts;
    for (const QRect& part : shown - covered) {
        if (!parts.empty() && parts.back().top() == part.top() && parts.back().bottom() == part.bottom()) {
            const QRect gap(QPoint(parts.back().right() + 1, part.top()), QPoint(part.left() - 1, part.bottom()));
            if ((QRegion(gap) - covered).isEmpty()) {
                parts.back() |= part;
                continue;
            }
        }
        parts.push_back(part);
    }
    const qsizetype stride = image->bytesPerLine();
    // The raster engine writes into these pixels as they are, without detaching the image.
    auto* bits = const_cast<std::uint8_t*>(image->constBits());
    for (const QRect& part : parts) {
        renderer_.drawPart(*drawnFrame_, picture_.size(), drawnAs_, part.translated(-offset),
                           bits + part.top() * stride + static_cast<qsizetype>(part.left()) * sizeof(QRgb), stride);
    }
    // The rest, from the picture as drawn: the rectangles of a clip given in the image's pixels, which the
    // transform maps to those pixels exactly.
    const QTransform fromDevice = toDevice.inverted();
    for (const QRect& part : clip - straight) {
        painter.save();
        painter.setClipRect(fromDevice.mapRect(QRectF(part)), Qt::IntersectClip);
        painter.drawImage(0, 0, picture_);
        painter.restore();
    }
    return true;
}

std::optional<ZVVideoError> ZVVMetalView::renderFrame(const ZVVFrame& frame, QSize size,
                                                      const VideoPlacement& placement, bool backdrop,
                                                      const QString& path) {
    QImage picture(size, ZVVRenderer::kTargetFormat);
    if (picture.isNull()) return ZVVideoError{"кадр не отрисован", ZVVideoError::notDrawn};
    ZVVRenderer renderer;
    if (backdrop) {
        renderer.drawBackdrop(frame, picture, placement.mirrored, placement.focus, false);
    } else {
        renderer.draw(frame, picture, placement);
    }
    if (!picture.save(path, "PNG")) return ZVVideoError{"PNG не записан", ZVVideoError::notWritten};
    return std::nullopt;
}

} // namespace zv
