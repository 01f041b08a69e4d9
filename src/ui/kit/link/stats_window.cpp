#include "ui/kit/link/stats_window.h"

#include "ui/kit/link/conn_stats_menu.h"

#include <QKeyEvent>

namespace zv {
namespace {

constexpr double kRadius = 14;

bool isCloseKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    const auto* press = static_cast<const QKeyEvent*>(event);
    return press->key() == Qt::Key_Escape || (press->key() == Qt::Key_W && press->modifiers() == Qt::ControlModifier);
}

} // namespace

ZVStatsNSPanel::ZVStatsNSPanel() {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(ZVConnStatsMenu::title);
    setAccessibility({.role = QAccessible::Window});
}

void ZVStatsNSPanel::paint(QPainter& painter) {
    paintPlate(painter, bounds(), {kRadius, ZVVantrell::bg, ZVVantrell::lineStrong});
}

bool ZVStatsNSPanel::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Close || isCloseKey(event)) {
        // With a handler the close counts as done, or this window would keep the application from quitting.
        event->setAccepted(type != QEvent::Close || onClose);
        if (type != QEvent::ShortcutOverride) callHost(onClose);
        return true;
    }
    // Without a compositor the corners of a translucent window are black.
    if (type == QEvent::Resize) setMask(Shape{bounds(), kRadius - 1}.path().toFillPolygon().toPolygon());
    if (type == QEvent::Move && isVisible()) callHost(onMoved);
    return View::event(event);
}

void ZVStatsNSPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) grip_ = event->globalPosition().toPoint() - pos();
}

void ZVStatsNSPanel::mouseMoveEvent(QMouseEvent* event) {
    if (grip_ && event->buttons().testFlag(Qt::LeftButton)) move(event->globalPosition().toPoint() - *grip_);
}

} // namespace zv
