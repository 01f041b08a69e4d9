#include "ui/screens/session/windows/window_frames.h"

#include "runtime/numbers.h"
#include "runtime/text.h"
#include "runtime/user_defaults.h"
#include "ui/kit/chrome/title_bar.h"
#include "ui/screens/session/windows/window_fit.h"
#include "ui/screens/texts/theme.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv {
namespace {

constexpr double kUsualChrome = 28;
/// More than the title bars and borders of the usual window managers, in points.
constexpr QMarginsF kUsualFrame{4, 32, 4, 8};
/// Qt puts a window in whole pixels of the screen, rounded from its points: half a point more each way holds its frame
/// however they round.
constexpr QMarginsF kRounding{0.5, 0.5, 0.5, 0.5};

/// Turns Qt's coordinates into upward ones, and back.
QRectF flipped(const QRectF& rect) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double height = primary ? primary->geometry().height() : Theme::preferredWindow.height();
    return {rect.x(), height - rect.bottom(), rect.width(), rect.height()};
}

QString frameKey(const QString& name) {
    return "NSWindow Frame " + name;
}

/// The frame that the window manager has put around a shown window; none until it has.
std::optional<QMarginsF> framedBy(const QWidget* window) {
    if (!window->isVisible()) return std::nullopt;
    const std::optional<QMarginsF> frame = zvReportedFrame(window);
    return frame ? std::optional(*frame + kRounding) : std::nullopt;
}

/// Hears of the first event after which the window manager's frame around a window can be read (the window shown,
/// exposed, moved, resized or made active, whichever comes first), once the frame can be read then, and ends.
class OnceFramed : public QObject {
public:
    OnceFramed(QWidget* window, std::function<void(const QMarginsF& reported)> framed)
        : QObject(window), window_(window), framed_(std::move(framed)) {
        window->installEventFilter(this);
        // The platform's window is told of its exposure, which its widget does not hear of.
        if (QWindow* handle = window->windowHandle()) {
            handle_ = handle;
            handle->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate: readOnceFramed(); break;
        default: break;
        }
        return false;
    }

private:
    void readOnceFramed() {
        if (!window_->isVisible()) return;
        const std::optional<QMarginsF> reported = zvReportedFrame(window_);
        if (!reported) return;
        window_->removeEventFilter(this);
        if (handle_) handle_->removeEventFilter(this);
        deleteLater();
        framed_(*reported);
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    std::function<void(const QMarginsF&)> framed_;
};

} // namespace

double windowChrome(const QWidget* window) {
    const int measured = window->frameGeometry().height() - window->height();
    return measured > 0 ? measured : kUsualChrome;
}

QRectF windowFrame(const QWidget* window, double chrome) {
    return flipped({window->pos(), QSizeF(window->width(), window->height() + chrome)});
}

void setWindowFrame(QWidget* window, const QRectF& frame, double chrome) {
    window->resize(QSizeF(frame.width(), frame.height() - chrome).toSize());
    window->move(flipped(frame).topLeft().toPoint());
}

QRect visibleArea(const QWidget* window, const std::optional<QRectF>& frame) {
    return flipped(visibleFrame(window, frame)).toRect();
}

QRect insideAt(const QRectF& frame, double chrome) {
    return {flipped(frame).topLeft().toPoint(), QSizeF(frame.width(), frame.height() - chrome).toSize()};
}

QMarginsF frameAround(const QWidget* window) {
    if (const auto own = framedBy(window)) return *own;
    // Another window of the same kind has the same frame.
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || other->windowType() != window->windowType()) continue;
        if (const auto frame = framedBy(other)) return *frame;
    }
    return kUsualFrame;
}

QRect insideWhole(const QRect& inside, const QMarginsF& frame, const QRect& area) {
    const QRectF room = QRectF(area).marginsRemoved(frame);
    // In whole points, rounded inwards: one rounded outwards would leave the frame over the screen's edge.
    const QPointF topLeft(std::ceil(room.left()), std::ceil(room.top()));
    const QRectF whole(topLeft, QPointF(std::floor(room.x() + room.width()), std::floor(room.y() + room.height())));
    if (whole.isEmpty() || whole.contains(QRectF(inside))) return inside;
    return WindowFit::clamp(QRectF(inside), whole).toRect();
}

void keepWhole(QWidget* window, const QRect& wanted, const QRect& area, std::function<void(const QRect&)> place) {
    place(insideWhole(wanted, frameAround(window), area));
    new OnceFramed(window, [window, area, place = std::move(place)](const QMarginsF& reported) {
        const QRect inside = insideWhole(window->geometry(), reported + kRounding, area);
        if (inside != window->geometry()) place(inside);
    });
}

void placeAgainOnceFramed(QWidget* window, const QRect& area, std::function<QRectF(double chrome, double sides)> frame,
                          std::function<void(QSize inside)> shrunk) {
    new OnceFramed(
        window, [window, area, frame = std::move(frame), shrunk = std::move(shrunk)](const QMarginsF& reported) {
            // In whole points, as Qt gives a window's frame.
            const double chrome = std::round(reported.top()) + std::round(reported.bottom());
            const double sides = std::round(reported.left()) + std::round(reported.right());
            const QRectF wanted = frame(chrome, sides);
            // The frame's top left is where the window goes; its inside lies within the borders and under the title
            // bar.
            const QRect planned(flipped(wanted).topLeft().toPoint() +
                                    QPoint(int(std::round(reported.left())), int(std::round(reported.top()))),
                                QSizeF(wanted.width(), wanted.height() - chrome).toSize());
            // A frame that the rounding between points and pixels takes past the screen's edge by a pixel is placed as
            // a whole by its inside. In whole pixels a point nothing rounds, and a frame that fills the screen exactly
            // stays as it is.
            const QWindow* handle = window->windowHandle();
            const double scale = handle ? handle->devicePixelRatio() : 1;
            const QMarginsF rounding = scale == std::round(scale) ? QMarginsF() : kRounding;
            const QRect inside = insideWhole(planned, reported + rounding, area);
            if (inside == planned) return setWindowFrame(window, wanted, chrome);
            shrunk(inside.size());
            window->setGeometry(inside);
        });
}

QRectF visibleFrame(const QWidget* window, const std::optional<QRectF>& frame) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (frame && flipped(screen->geometry()).contains(frame->center())) return flipped(screen->availableGeometry());
    }
    const QScreen* own = window->screen();
    return own ? flipped(own->availableGeometry()) : QRectF({0, 0}, Theme::preferredWindow);
}

FrameAutosave::FrameAutosave(QWidget* window, UserDefaults& defaults, QString name, double chrome)
    : QObject(window), window_(window), defaults_(defaults), name_(std::move(name)), chrome_(chrome) {
    window->installEventFilter(this);
}

std::optional<QRectF> FrameAutosave::savedFrame(const UserDefaults& defaults, const QString& name) {
    std::vector<double> numbers;
    for (const QString& piece : defaults.text(frameKey(name)).value_or(QString()).split(' ', Qt::SkipEmptyParts)) {
        if (const auto number = parseReal(piece)) numbers.push_back(*number);
    }
    if (numbers.size() < 4) return std::nullopt;
    // "nan" and "inf" take their places among the four, and such a frame lies on no screen.
    if (!std::all_of(numbers.begin(), numbers.begin() + 4, [](double number) { return std::isfinite(number); }))
        return std::nullopt;
    const QRectF frame(numbers[0], numbers[1], numbers[2], numbers[3]);
    return frame.isEmpty() ? std::nullopt : std::optional(frame);
}

bool FrameAutosave::eventFilter(QObject*, QEvent* event) {
    const bool changed = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    if (changed && window_->windowState() == Qt::WindowNoState) {
        const QRectF frame = windowFrame(window_, chrome_);
        defaults_.set(frameKey(name_),
                      formatText("%.0f %.0f %.0f %.0f", frame.x(), frame.y(), frame.width(), frame.height()));
    }
    return false;
}

} // namespace zv
