#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/notepad/zoom_model.h"

#include <QImage>

namespace zv {

/// The surface of the image viewer: draws the image where the model says, and hands it the gestures.
class ZVNoteZoomCanvas : public View {
    Q_OBJECT

public:
    /// `bitmap` may be null.
    ZVNoteZoomCanvas(ZVNoteZoomModel& model, QImage bitmap, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] const QImage& bitmapFor(double pixelsPerPixel);

    ZVNoteZoomModel& model_;
    QImage bitmap_;
    QImage reduced_;
    QPointF last_;
};

} // namespace zv
