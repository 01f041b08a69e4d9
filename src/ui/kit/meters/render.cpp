#include "ui/kit/meters/render.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/meter_art.h"

#include <QCoreApplication>

namespace zv::ZVRender {
namespace {

/// A layout pass can change what an observer shows, and that the next layout.
constexpr int kSettlingPasses = 4;

/// An unseen window that holds the view while it is measured and drawn.
class OffscreenFrame {
public:
    OffscreenFrame(QWidget& view, const ZVRGB& background) : view_(view), window_(Plate{.fill = background}) {
        window_.setAttribute(Qt::WA_DontShowOnScreen);
        setEnvironment(&window_, &Environment::colorScheme, ColorScheme::dark);
        setEnvironment(&window_, &Environment::zvStaticRendering, true);
        window_.setLayout(layers({&view}));
        window_.layout()->setSizeConstraint(QLayout::SetNoConstraint);
        view.show();
    }
    ~OffscreenFrame() { view_.setParent(nullptr); }

    void layOut(QSize size) {
        window_.resize(size);
        window_.show();
        for (int pass = 0; pass < kSettlingPasses; ++pass) {
            settle();
            QCoreApplication::sendPostedEvents();
        }
    }

    [[nodiscard]] int idealHeight() const {
        const int wrapped = view_.hasHeightForWidth() ? view_.heightForWidth(window_.width()) : -1;
        return std::clamp(wrapped >= 0 ? wrapped : view_.sizeHint().height(), view_.minimumHeight(),
                          view_.maximumHeight());
    }

    [[nodiscard]] std::optional<ZVBitmap> picture(double scale) {
        QImage image = ZVMeterArt::image(window_.size(), scale, [](QPainter&) {});
        if (!image.isNull()) window_.render(&image, {}, {}, QWidget::DrawChildren);
        return ZVBitmap::from(image);
    }

    [[nodiscard]] QRect truncatedTexts() const {
        QRect box;
        for (const TextView* text : window_.findChildren<TextView*>()) {
            if (text->isVisible() && text->isTruncated()) box |= QRect(text->mapTo(&window_, QPoint()), text->size());
        }
        return box;
    }

private:
    QWidget& view_;
    Panel window_;
};

} // namespace

std::optional<ZVBitmap> image(QWidget& view, QSize size, double scale, const ZVRGB& background) {
    if (size.isEmpty()) return std::nullopt;
    OffscreenFrame frame(view, background);
    frame.layOut(size);
    return frame.picture(scale);
}

std::optional<ZVBitmap> settingsWindow(QWidget& view, int width, double scale, const ZVRGB& background) {
    if (width <= 0) return std::nullopt;
    OffscreenFrame frame(view, background);
    frame.layOut({width, width});
    frame.layOut({width, frame.idealHeight()});
    return frame.picture(scale);
}

std::optional<QRect> truncation(QWidget& view, QSize size) {
    OffscreenFrame frame(view, ZVColor::bg);
    frame.layOut(size);
    const QRect box = frame.truncatedTexts();
    return box.isNull() ? std::nullopt : std::optional(box);
}

} // namespace zv::ZVRender
