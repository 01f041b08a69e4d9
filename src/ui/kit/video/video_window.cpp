#include "ui/kit/video/video_window.h"

#include "ui/kit/design/layout.h"
#include "ui/kit/video/video_views.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <array>

namespace zv {
namespace {

constexpr QSize kFirstSize{960, 540};
constexpr QSize kSmallestSize{320, 180};
constexpr QSize kSizeOnChosenScreen{1280, 720};
constexpr QSize kInsetSize{208, 117};
constexpr int kInsetMargin = 16;
constexpr double kInsetRadius = 12;

QRect centred(QSize size, const QRect& area) {
    return {area.topLeft() + QPoint(area.width() - size.width(), area.height() - size.height()) / 2, size};
}

QWidget* hiddenOverlay(const ZVVideoWindow::MakeView& make) {
    if (!make) return nullptr;
    QWidget* overlay = box(layers({make()}));
    overlay->hide();
    return overlay;
}

QLayout* insetOf(const ZVVBusPtr& bus) {
    auto* picture = new ZVVideoView({.bus = bus, .mirrored = true, .fill = true, .cornerRadius = kInsetRadius});
    picture->setFixedSize(kInsetSize);
    return layers({aligned(picture, Qt::AlignRight | Qt::AlignBottom)}, pad(kInsetMargin));
}

} // namespace

const QColor ZVVideoWindow::background(36, 29, 25);

class ZVVideoWindow::Frame : public View {
public:
    std::function<void()> closing;
    /// The factories of the views inside. Those views may refer to whatever the factories hold, and a closed
    /// window outlives this object until Qt deletes it, so the factories go with the window.
    std::array<MakeView, 2> makers;

    /// Goes where the window of that name last was, if anywhere, and keeps that place up to date.
    void autosave(UserDefaults& defaults, const QString& name) {
        const QString key = "NSWindow Frame " + name;
        restoreGeometry(QByteArray::fromBase64(defaults.text(key).value_or("").toLatin1()));
        save_ = [this, &defaults, key] { defaults.set(key, QString::fromLatin1(saveGeometry().toBase64())); };
    }

protected:
    bool event(QEvent* event) override {
        const bool placed = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (placed && save_ && windowState() == Qt::WindowNoState) save_();
        return View::event(event);
    }

    void paint(QPainter& painter) override { painter.fillRect(rect(), background); }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        save_ = nullptr;
        callOnce(closing);
    }

private:
    std::function<void()> save_;
};

ZVVideoWindow::ZVVideoWindow(Options options, UserDefaults& defaults)
    : options_(std::move(options)), defaults_(defaults) {}

ZVVideoWindow::~ZVVideoWindow() = default;

QList<QScreen*> ZVVideoWindow::screens() {
    return QGuiApplication::screens();
}

QRect ZVVideoWindow::frameOn(const QRect& visible) {
    return centred(kSizeOnChosenScreen, visible) & visible;
}

QWidget* ZVVideoWindow::window() const {
    return window_.get();
}

void ZVVideoWindow::show(QScreen* screen, bool fullScreen) {
    if (!window_) makeWindow();
    if (screen) window_->setGeometry(frameOn(screen->availableGeometry()));
    Qt::WindowStates state = window_->windowState() & ~Qt::WindowMinimized;
    if (fullScreen) state |= Qt::WindowFullScreen;
    window_->setWindowState(state);
    window_->setVisible(true);
    window_->raise();
    window_->activateWindow();
}

void ZVVideoWindow::close() {
    if (window_) window_->close();
}

void ZVVideoWindow::setTitle(const QString& title) {
    options_.title = title;
    if (window_) window_->setWindowTitle(title);
}

void ZVVideoWindow::makeWindow() {
    window_ = std::make_unique<Frame>();
    window_->closing = [this] { windowWillClose(); };
    window_->setWindowTitle(options_.title);
    window_->setAttribute(Qt::WA_QuitOnClose, false);

    window_->makers = {options_.placeholder, options_.reconnect};
    view_ = new ZVVMetalView(options_.bus);
    cover_ = hiddenOverlay(options_.placeholder);
    spinner_ = hiddenOverlay(options_.reconnect);
    window_->setLayout(layers({view_, cover_, spinner_, options_.inset ? box(insetOf(options_.inset)) : nullptr}));
    window_->setMinimumSize(kSmallestSize);
    if (cover_ || spinner_) registration_ = options_.bus->addSink(*this);

    window_->setGeometry(centred(kFirstSize, window_->screen()->availableGeometry()));
    if (options_.autosave) window_->autosave(defaults_, *options_.autosave);
}

void ZVVideoWindow::zvvBus(ZVVFrameBus&, const ZVVFramePtr&, ZVVState state) {
    placeholderShown_ = state == ZVVState::off && cover_;
    reconnectShown_ = state == ZVVState::reconnecting;
    view_->setBackdrop(reconnectShown_);
    view_->setStrongBlur(reconnectShown_);
    if (cover_) cover_->setVisible(placeholderShown_);
    if (spinner_) spinner_->setVisible(reconnectShown_);
}

void ZVVideoWindow::windowWillClose() {
    registration_.reset();
    for (View* child : window_->findChildren<View*>()) {
        if (auto* picture = dynamic_cast<ZVVMetalView*>(child)) picture->setBus(nullptr);
    }
    view_ = nullptr;
    cover_ = nullptr;
    spinner_ = nullptr;
    placeholderShown_ = false;
    reconnectShown_ = false;
    window_.release()->deleteLater(); // Qt is still inside its close event.
    if (const auto callback = onClose) callback();
}

} // namespace zv
