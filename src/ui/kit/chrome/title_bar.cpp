#include "ui/kit/chrome/title_bar.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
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

/// GNOME's choice, in the words of `titleBarActionFrom`. Its store is reached through its own tool, which reads
/// whichever backend the desktop has set up.
std::optional<QString> gnomeChoice() {
    QProcess gsettings;
    gsettings.start("gsettings", {"get", "org.gnome.desktop.wm.preferences", "action-double-click-titlebar"});
    constexpr int kPatienceMs = 1000;
    if (!gsettings.waitForFinished(kPatienceMs)) {
        gsettings.kill();
        gsettings.waitForFinished();
        return std::nullopt;
    }
    if (gsettings.exitStatus() != QProcess::NormalExit || gsettings.exitCode() != 0) return std::nullopt;
    const QString value = QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed().remove('\'');
    if (value.startsWith("toggle-maximize")) return std::nullopt;
    // Shading, lowering and the window menu are the window manager's to do, not ours.
    return value == "minimize" ? "Minimize" : "None";
}

/// The value of `key` in `group` of a KDE configuration file, if the file says.
std::optional<QString> kdeValue(const QString& path, const QString& group, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[')) {
            inGroup = line == '[' + group + ']';
        } else if (const qsizetype equals = line.indexOf('='); inGroup && equals > 0) {
            // A key may carry flags, as in "Key[$i]".
            QString name = line.left(equals).trimmed();
            name = name.left(name.indexOf("[$")).trimmed();
            if (name == key) return line.mid(equals + 1).trimmed();
        }
    }
    return std::nullopt;
}

/// KDE's choice, from the user's kwinrc and then the system's.
std::optional<QString> kdeChoice() {
    for (const QString& path : QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, "kwinrc")) {
        const std::optional<QString> value = kdeValue(path, "Windows", "TitlebarDoubleClickCommand");
        if (!value) continue;
        if (value->startsWith("Maximize")) return std::nullopt;
        return *value == "Minimize" ? "Minimize" : "None";
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> desktopTitleBarSetting() {
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts);
    if (desktops.contains("KDE", Qt::CaseInsensitive)) return kdeChoice();
    if (desktops.contains("GNOME", Qt::CaseInsensitive) || desktops.contains("Unity", Qt::CaseInsensitive))
        return gnomeChoice();
    return std::nullopt;
}

ZVTitleBarAction titleBarActionFrom(const std::optional<QString>& setting) {
    if (setting == "Minimize") return ZVTitleBarAction::minimize;
    return setting == "None" ? ZVTitleBarAction::none : ZVTitleBarAction::zoom;
}

ZVTitleBarAction currentTitleBarAction() {
    return titleBarActionFrom(desktopTitleBarSetting());
}

void performTitleBarAction(ZVTitleBarAction action, QWidget* window) {
    if (!window) return;
    if (action == ZVTitleBarAction::zoom) window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
    if (action == ZVTitleBarAction::minimize) window->showMinimized();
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

std::optional<QMarginsF> zvReportedFrame(const QWidget* window) {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* handle = window->windowHandle();
    if (!x11 || QGuiApplication::platformName() != "xcb" || !handle || !handle->handle()) return std::nullopt;
    // As the window manager writes it, in the screen's pixels: Qt's own margins, worked out from the window tree
    // while the manager may still be framing the window, and rounded to whole points, read wrong then.
    xcb_connection_t* connection = x11->connection();
    constexpr std::uint32_t kEdges = 4;
    const auto request = xcb_get_property(connection, 0, static_cast<xcb_window_t>(handle->winId()),
                                          atomNamed(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, kEdges);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, request, nullptr), std::free);
    constexpr std::uint8_t kBitsPerUnit = 32;
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != kBitsPerUnit ||
        xcb_get_property_value_length(reply.get()) != int(kEdges * sizeof(std::uint32_t)))
        return std::nullopt;
    const auto* edges = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const double pixels = handle->devicePixelRatio();
    return QMarginsF(edges[0] / pixels, edges[2] / pixels, edges[1] / pixels, edges[3] / pixels);
}

} // namespace zv
