#include "ui/kit/settings/settings_panel.h"

#include "base/keys/key_codes.h"
#include "base/keys/key_combo.h"
#include "ui/kit/design/environment.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/settings/settings_metrics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace zv {
namespace {

constexpr QRect kAreaWithoutScreen(QPoint(), ZVSettingsMetrics::window);

bool isCloseKey(const QKeyEvent& press) {
    const std::uint32_t code = press.key() == Qt::Key_Escape ? KeyCode::escape : 0;
    return ZVSettingsPanel::closes(code, QKeySequence(press.key()).toString(), press.modifiers());
}

} // namespace

ZVSettingsPanel::ZVSettingsPanel()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setLayout(column({}));
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setEnvironment(this, &Environment::zvSettingsFit, [this](double height) { fit(height); });
    followScreens();

    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        // A turn later, when the window manager has finished restacking.
        post(lifetime_.guard([this] { stayAbove(QApplication::activeWindow()); }));
    });
}

std::unique_ptr<ZVSettingsPanel> ZVSettingsPanel::make(const QString& title, const ZVRGB& background,
                                                       const QScreen* screen, bool topTabs) {
    std::unique_ptr<ZVSettingsPanel> panel(new ZVSettingsPanel);
    panel->setWindowTitle(title);
    QPalette colors = panel->palette();
    colors.setColor(QPalette::Window, background);
    panel->setPalette(colors);

    if (topTabs) panel->design = ZVSettingsMetrics::topWindow;
    const QRect area = screen ? screen->availableGeometry() : kAreaWithoutScreen;
    panel->setFixedSize(
        panel->design.value_or(ZVSettingsMetrics::fittedContent(area, ZVSettingsMetrics::titleBar).toSize()));
    return panel;
}

void ZVSettingsPanel::setContent(QWidget* content) {
    delete std::exchange(content_, content);
    layout()->addWidget(content);
}

void ZVSettingsPanel::fit(std::optional<double> contentHeight, std::optional<QRectF> visibleFrame) {
    if (contentHeight) contentHeight_ = contentHeight;
    const QSize wanted = design.value_or(ZVSettingsMetrics::content);
    const QSize chrome = this->chrome();
    fittedChrome_ = chrome;
    const std::optional<QRectF> current = isVisible() ? std::optional<QRectF>(frameGeometry()) : std::nullopt;
    const QRectF frame = ZVSettingsMetrics::windowFrame(contentHeight_.value_or(wanted.height()), current,
                                                        visibleFrame.value_or(screenArea()), chrome.height(),
                                                        wanted.width() + chrome.width(), current && underMouse());

    if (const QSize inside = (frame.size().toSize() - chrome).expandedTo({1, 1}); inside != size())
        setFixedSize(inside);
    if (const QPoint corner = frame.topLeft().toPoint(); corner != pos()) move(corner);
}

void ZVSettingsPanel::reveal() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    fit();
    show();
    raise();
    activateWindow();
}

bool ZVSettingsPanel::isFront() const {
    return isVisible() && QApplication::activeWindow() == this && !isMinimized();
}

bool ZVSettingsPanel::toggle() {
    const bool front = isFront();
    if (front) {
        close();
    } else {
        reveal();
    }
    return front;
}

bool ZVSettingsPanel::closes(std::uint32_t keyCode, const std::optional<QString>& chars, Qt::KeyboardModifiers flags) {
    const std::uint32_t modifiers = ZVKeyCombo::carbonModifiers(flags);
    if (keyCode == KeyCode::escape && modifiers == 0) return true;
    return modifiers == ZVKeyCombo::command && chars && chars->toLower() == "w";
}

bool ZVSettingsPanel::isDialog(const QWidget& window) {
    if (window.windowType() != Qt::Window || dynamic_cast<const ZVSettingsPanel*>(&window)) return true;
    return isUpdaterBundle(window.property(kOwnerProperty).toString());
}

bool ZVSettingsPanel::isUpdaterBundle(const std::optional<QString>& identifier) {
    return identifier && identifier->startsWith(kUpdaterPrefix);
}

bool ZVSettingsPanel::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && isCloseKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override keeps the application's own Ctrl+W from acting on another window.
        event->accept();
        if (type == QEvent::KeyPress) close();
        return true;
    }
    // The window manager tells the size of its frame only once the window is up, and it may be later than its
    // first activation; a fit made with the estimate is made again with the frame that it has.
    if ((type == QEvent::WindowActivate || type == QEvent::Move || type == QEvent::Resize) && isVisible() &&
        frameSize() != size() && chrome() != fittedChrome_)
        post(lifetime_.guard([this] { fit(); }));
    return QWidget::event(event);
}

QSize ZVSettingsPanel::chrome() const {
    const QSize measured = frameSize() - size();
    // Until the window is framed, the usual title bar, so that the frame does not run off the screen meanwhile.
    return measured.isNull() ? QSize(0, ZVSettingsMetrics::titleBar) : measured;
}

void ZVSettingsPanel::followScreens() {
    const auto refit = [this] { post(lifetime_.guard([this] { fit(); })); };
    const auto watch = [this, refit](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, refit);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
    connect(qApp, &QGuiApplication::screenAdded, this, refit);
    connect(qApp, &QGuiApplication::screenRemoved, this, refit);
}

void ZVSettingsPanel::stayAbove(const QWidget* activated) {
    if (!activated || activated == this || !isVisible() || isMinimized()) return;
    // A panel on another desktop is not exposed.
    if (!windowHandle()->isExposed() || isDialog(*activated) || activated->parentWidget()) return;
    if (activated->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
    raise();
}

QRectF ZVSettingsPanel::screenArea() const {
    return screen() ? screen()->availableGeometry() : kAreaWithoutScreen;
}

} // namespace zv
