#include "ui/kit/meters/idle_governor.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace zv {
namespace {

bool hasTitleBar(const QWindow& window) {
    const Qt::WindowType type = window.type();
    const bool framed = type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
    return framed && !window.flags().testFlag(Qt::FramelessWindowHint);
}

bool mayChangeVisibility(QEvent::Type type) {
    return type == QEvent::Show || type == QEvent::Hide || type == QEvent::Expose || type == QEvent::WindowStateChange;
}

} // namespace

ZVIdleGovernor::ZVIdleGovernor(std::function<bool()> windowsVisible)
    : windowsVisible_(std::move(windowsVisible)), visible_(answer()) {
    QCoreApplication::instance()->installEventFilter(this);
}

ZVIdleGovernor& ZVIdleGovernor::shared() {
    static ZVIdleGovernor* const instance = [] {
        auto* governor = new ZVIdleGovernor;
        governor->setParent(QCoreApplication::instance());
        governor->watchDesktop();
        return governor;
    }();
    return *instance;
}

bool ZVIdleGovernor::appWindowsVisible() {
    return std::ranges::any_of(QGuiApplication::topLevelWindows(), [](const QWindow* window) {
        const bool minimised = window->windowStates().testFlag(Qt::WindowMinimized);
        return hasTitleBar(*window) && window->isVisible() && !minimised && window->isExposed();
    });
}

ZVIdleToken ZVIdleGovernor::observe(std::function<void(bool)> listener) {
    return listeners_.add(std::move(listener));
}

void ZVIdleGovernor::setOverride(std::optional<bool> answer) {
    override_ = answer;
    update();
}

void ZVIdleGovernor::handle(os::DesktopEvent event) {
    using enum os::DesktopEvent;
    if (event == screenSlept || event == screenWoke) screensAsleep_ = event == screenSlept;
    if (event == sessionResigned || event == sessionActivated) sessionInactive_ = event == sessionResigned;
    update();
}

void ZVIdleGovernor::watchDesktop() {
    desktop_.emplace([this, mainThread = mailbox_.sender()](os::DesktopEvent event) {
        mainThread.post([this, event] { handle(event); });
    });
}

void ZVIdleGovernor::update() {
    const bool now = answer();
    if (std::exchange(visible_, now) != now) listeners_.notify(now);
}

bool ZVIdleGovernor::eventFilter(QObject* watched, QEvent* event) {
    // A turn later, when the window has finished changing or is gone.
    if (watched->isWindowType() && mayChangeVisibility(event->type())) mailbox_.post([this] { update(); });
    return false;
}

bool ZVIdleGovernor::answer() const {
    if (override_) return *override_;
    return !screensAsleep_ && !sessionInactive_ && windowsVisible_();
}

} // namespace zv
