#include "app/process/toolkit.h"

#include "runtime/app_info.h"
#include "runtime/resources.h"
#include "ui/kit/design/dark_style.h"

#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>

#include <xcb/xcb.h>

#include <clocale>

namespace zv {
namespace {

constexpr const char* kX11Platform = "xcb";
/// Qt's painting splits each large fill and image conversion among the threads of its global pool, and waits for
/// them. Each of them woken costs more than its share of a fill saves, most of all on a machine whose cores sleep.
constexpr int kPaintingThreads = 1;

void requireDisplay() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (!failed) return;
    const std::string name = qgetenv("DISPLAY").toStdString();
    throw Toolkit::NoDisplay(
        "cannot open a window: " + (name.empty() ? "DISPLAY is not set" : "the display " + name + " does not answer") +
        ". The application needs a desktop with X11 or XWayland.");
}

QIcon applicationIcon() {
    QSvgRenderer art(resourcePath("icons/application.svg"));
    QIcon icon;
    for (const int side : {32, 64, 128}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        art.render(&painter);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

Toolkit::Toolkit(Screen screen) {
    const QString preferred = screen == Screen::desktop ? kX11Platform : "offscreen";
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", preferred);
    if (platform == kX11Platform) requireDisplay();

    words_ = {"PerformerApp", "-platform", platform.toUtf8()};
    for (QByteArray& word : words_) argv_.push_back(word.data());
    argc_ = static_cast<int>(argv_.size());
    argv_.push_back(nullptr);

    const AppInfo& info = AppInfo::main();
    QApplication::setApplicationName("PerformerApp");
    QApplication::setApplicationVersion(info.version().value_or(""));
    QApplication::setDesktopFileName(info.identifier().value_or(""));
    application_.emplace(argc_, argv_.data());
    QThreadPool::globalInstance()->setMaxThreadCount(kPaintingThreads);
    // Qt has adopted the user's locale, and the engine's files must not get decimal commas.
    std::setlocale(LC_NUMERIC, "C"); // NOLINT(concurrency-mt-unsafe): at start, before any thread of ours formats.

    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(applicationIcon());
    applyDarkStyle();
}

QString applicationTitle() {
    return AppInfo::main().displayName().value_or("Vantrell Doveda");
}

} // namespace zv
