#include "ui/kit/chrome/title_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace zv {
namespace {

xcb_atom_t atomNamed(xcb_connection_t* connection, std::string_view name) {
    const auto request = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, request, nullptr), std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

/// Window managers that have a dark frame choose it by this property.
void askForDarkFrame(QWidget* window) {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // Other platforms may offer the interface too, with no connection behind it.
    if (!x11 || QGuiApplication::platformName() != "xcb") return;
    constexpr std::string_view kVariant = "dark";
    constexpr int kBitsPerUnit = 8;
    xcb_connection_t* connection = x11->connection();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        atomNamed(connection, "_GTK_THEME_VARIANT"), atomNamed(connection, "UTF8_STRING"), kBitsPerUnit,
                        kVariant.size(), kVariant.data());
}

} // namespace

ZVTitleBarAction titleBarActionFrom(const std::optional<QString>& setting) {
    if (setting == "Minimize") return ZVTitleBarAction::minimize;
    return setting == "None" ? ZVTitleBarAction::none : ZVTitleBarAction::zoom;
}

ZVTitleBarAction currentTitleBarAction(const UserDefaults& defaults) {
    return titleBarActionFrom(defaults.text("AppleActionOnDoubleClick"));
}

void performTitleBarAction(ZVTitleBarAction action, QWidget* window) {
    if (!window) return;
    if (action == ZVTitleBarAction::zoom) window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
    if (action == ZVTitleBarAction::minimize) window->showMinimized();
}

void ZVTitleBarView::followSetting(const UserDefaults& defaults) {
    action = [&defaults] { return currentTitleBarAction(defaults); };
}

bool ZVTitleBarView::answers(const QMouseEvent* event) const {
    return event->button() == Qt::LeftButton && !environment().zvStaticRendering;
}

void ZVTitleBarView::mousePressEvent(QMouseEvent* event) {
    if (!answers(event)) return event->ignore();
    pressedAt_ = event->globalPosition();
}

void ZVTitleBarView::mouseMoveEvent(QMouseEvent* event) {
    // The window manager takes the pointer for a move, so starting one at the press would swallow double clicks.
    constexpr double kDragFrom = 3;
    if (!pressedAt_ || (event->globalPosition() - *pressedAt_).manhattanLength() < kDragFrom) return;
    pressedAt_.reset();
    window()->windowHandle()->startSystemMove();
}

void ZVTitleBarView::mouseReleaseEvent(QMouseEvent*) {
    pressedAt_.reset();
}

void ZVTitleBarView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!answers(event)) return event->ignore();
    callHost(perform, action(), window());
}

void zvApplyDarkTitleBar(QWidget* window) {
    QPalette colors = window->palette();
    colors.setColor(QPalette::Window, ZVPalette::bg);
    window->setPalette(colors);
    askForDarkFrame(window);
}

} // namespace zv
