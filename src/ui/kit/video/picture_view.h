#pragma once

#include "services/video/frames/frame_bus.h"
#include "services/video/frames/video_error.h"
#include "ui/kit/design/view.h"
#include "ui/kit/video/renderer.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

/// What rounding off the corners of a picture of one size leaves of each pixel there, kept for each frame of that
/// size: applied, it makes the corners what a painter filling them with `DestinationOut` makes them.
class CornerMask {
public:
    /// `radius` in the picture's points.
    CornerMask(const QImage& picture, double radius);
    [[nodiscard]] bool fits(const QImage& picture, double radius) const;
    void apply(QImage& picture) const;

private:
    /// A run of pixels of one row that keep less than all of themselves, with their factors from `first` on.
    struct Span {
        int x;
        int y;
        int first;
        int length;
    };
    QSize size_;
    double ratio_;
    double radius_;
    std::vector<Span> spans_;
    std::vector<std::uint8_t> factors_;
};

/// Draws the frames of one bus as they arrive, and is transparent where there is no picture. Of a shared
/// screen it shows the screen alone, whole and never mirrored.
class ZVVMetalView : public View, private ZVVFrameSink {
public:
    explicit ZVVMetalView(ZVVBusPtr bus = nullptr, QWidget* parent = nullptr);
    ~ZVVMetalView() override;
    ZVVMetalView(const ZVVMetalView&) = delete;
    ZVVMetalView& operator=(const ZVVMetalView&) = delete;

    [[nodiscard]] const ZVVBusPtr& bus() const { return bus_; }
    void setBus(ZVVBusPtr bus);

    void setMirrored(bool mirrored) { change(placement_.mirrored, mirrored); }
    void setFill(bool fill) { change(placement_.fill, fill); }
    /// Blurred and dimmed, to lie behind something else.
    void setBackdrop(bool backdrop) { change(backdrop_, backdrop); }
    void setStrongBlur(bool strong) { change(strongBlur_, strong); }
    /// Shows the face that comes with a shared screen instead, in a circle.
    void setFaceCircle(bool circle) { change(faceCircle_, circle); }
    void setCornerRadius(double radius) { change(cornerRadius_, radius); }
    /// The point of the frame to keep in the middle when filling.
    void setFocusPoint(QPointF focus);
    [[nodiscard]] QPointF focusPoint() const { return placement_.focus; }

    [[nodiscard]] std::uint64_t framesDrawn() const { return framesDrawn_; }

    /// The points of `widget` that the opaque pictures of views painted after it cover on screen.
    [[nodiscard]] static QRegion coveredOver(const QWidget& widget);

    /// Renders one frame into a PNG file, without a window.
    [[nodiscard]] static std::optional<ZVVideoError>
    renderFrame(const ZVVFrame& frame, QSize size, const VideoPlacement& placement, bool backdrop, const QString& path);

protected:
    void paint(QPainter& painter) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void zvvBus(ZVVFrameBus& bus, const ZVVFramePtr& frame, ZVVState state) override;

    template <class T>
    void change(T& option, T value) {
        if (std::exchange(option, value) != value) invalidate();
    }

    [[nodiscard]] QSize pixelSize() const { return size() * devicePixelRatioF(); }
    /// Renders again and repaints; a new frame of the bus repaints only where the picture lies, when it lies
    /// where the last one did.
    void invalidate(bool newFrame = false);
    /// The points of this view that the opaque pictures of views above it cover on screen.
    [[nodiscard]] QRegion coveredAbove() const { return coveredOver(*this); }
    /// Whether the view is painted as its picture is drawn, at full opacity.
    [[nodiscard]] bool showsWhatItDrew() const;
    /// Whether the view or a widget that holds it has a graphics effect, which lays the picture over what lies
    /// beneath it as the effect makes it: faded or blurred, it lets that show through.
    [[nodiscard]] bool underEffect() const;
    /// The outermost of the view and the widgets that hold it that has a graphics effect, if any.
    [[nodiscard]] QWidget* effectHolder();
    /// Tells Qt whether the view is opaque, which it is only where its picture is laid as drawn.
    void markOpaque();
    /// Where an effect has come over the view since Qt was told that it is opaque, tells it otherwise, and has what
    /// lies beneath the view painted again.
    void leaveOpaqueUnderEffect();
    class EffectWatch;
    /// Whether the window shows on screen what it paints: a minimised one does not.
    [[nodiscard]] bool onScreen() const;
    void renderIfStale();
    /// Whether the picture covers the whole view.
    /// Around a picture at `keptAround`, what is there is kept. Of a picture with corners rounded off by `radius`,
    /// the rows between the corners are left to be drawn where they are painted.
    bool renderFrameOfBus(const QRect& keptAround, double radius);
    /// Of a picture at `shown`, the pixels that `picture_` may leave to be drawn where it is painted: every row that
    /// no rounded-off corner touches.
    [[nodiscard]] QRect drawnWherePainted(const QRect& shown, double radius) const;
    /// Draws the picture's pixels that `picture_` leaves out straight into what `painter` paints on, where it paints;
    /// false when it paints on something else than an image of the view's pixels, or blends.
    bool paintStraight(QPainter& painter);
    /// Draws the pixels that it leaves out into `picture_`, for a painter that cannot take them straight.
    void completePicture();
    /// Fills the rounded-off corners of the picture, and all around it when it does not cover the view, with what
    /// lies beneath the view, so that the view is opaque and a new frame repaints nothing else; false when that is
    /// not known.
    bool fillAround(double radius, bool covers, bool keptAround);
    [[nodiscard]] bool liesOverVideo() const;
    void captureUnderlay();
    /// Makes the rounded-off corners of `picture_` transparent, as a painter filling them with `DestinationOut` does.
    void roundOffCorners(double radius);

    ZVVBusPtr bus_;
    Subscription registration_;
    ZVVFramePtr frame_;
    ZVVFramePtr drawnFrame_; ///< The frame that `picture_` shows.
    ZVVState state_ = ZVVState::off;

    VideoPlacement placement_;
    bool backdrop_ = false;
    bool strongBlur_ = false;
    bool faceCircle_ = false;
    double cornerRadius_ = 0;

    ZVVRenderer renderer_;
    QImage picture_;        ///< Kept, so that what is laid over the video repaints cheaply.
    QRect pictureArea_;     ///< Where the picture lies in `picture_`; the rest is transparent.
    QRegion solid_;         ///< The points where every pixel of `picture_` is opaque.
    QRect underlaidAround_; ///< The picture's place when what lies around it in `picture_` is `underlay_`.
    /// The pixels of the picture that `picture_` leaves out, unless `complete_`; they are drawn from `frame_` by
    /// `drawnAs_` where they are painted, which saves copying them.
    QRect paintedStraight_;
    VideoPlacement drawnAs_;
    bool complete_ = true;
    bool copies_ = false;
    bool stale_ = true;
    bool opaque_ = false;
    std::optional<CornerMask> cornerMask_;

    /// What the window paints beneath the view, where it was last seen there, and when.
    QImage underlay_;
    QPoint underlayAt_;
    double underlayTime_ = 0;
    std::uint64_t framesDrawn_ = 0;
};

} // namespace zv
