#include "ui/screens/session/windows/window_frames.h"

#include "runtime/numbers.h"
#include "runtime/text.h"
#include "runtime/user_defaults.h"
#include "ui/screens/texts/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv {
namespace {

constexpr double kUsualChrome = 28;

/// Turns Qt's coordinates into upward ones, and back.
QRectF flipped(const QRectF& rect) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double height = primary ? primary->geometry().height() : Theme::preferredWindow.height();
    return {rect.x(), height - rect.bottom(), rect.width(), rect.height()};
}

QString frameKey(const QString& name) {
    return "NSWindow Frame " + name;
}

} // namespace

double windowChrome(const QWidget* window) {
    const int measured = window->frameGeometry().height() - window->height();
    return measured > 0 ? measured : kUsualChrome;
}

double windowSides(const QWidget* window) {
    return std::max(window->frameGeometry().width() - window->width(), 0);
}

QRectF windowFrame(const QWidget* window, double chrome) {
    return flipped({window->pos(), QSizeF(window->width(), window->height() + chrome)});
}

void setWindowFrame(QWidget* window, const QRectF& frame, double chrome) {
    window->resize(QSizeF(frame.width(), frame.height() - chrome).toSize());
    window->move(flipped(frame).topLeft().toPoint());
}

FramedAgain::FramedAgain(QWidget* window, std::function<QRectF(double chrome)> frame)
    : QObject(window), window_(window), frame_(std::move(frame)) {
    window->installEventFilter(this);
}

bool FramedAgain::eventFilter(QObject*, QEvent* event) {
    // Until the window is up, Qt places the inside of the window where the frame should go.
    if (event->type() != QEvent::WindowActivate || window_->frameGeometry().size() == window_->size()) return false;
    window_->removeEventFilter(this);
    const double chrome = windowChrome(window_);
    setWindowFrame(window_, frame_(chrome), chrome);
    deleteLater();
    return false;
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
