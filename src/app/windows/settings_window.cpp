#include "app/windows/settings_window.h"

#include "app/app_session.h"
#include "runtime/net/service_profile.h"
#include "ui/kit/chrome/title_bar.h"
#include "ui/kit/design/environment.h"
#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/palette.h"
#include "ui/screens/entry/setup_assistant_view.h"
#include "ui/screens/session/windows/window_arranger.h"
#include "ui/screens/session/windows/window_frames.h"
#include "ui/screens/settings/artist_settings_view.h"
#include "ui/screens/texts/performer_controls.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace zv {
namespace {

/// Tells its host when the user closes it.
class SetupFrame : public QWidget {
public:
    // Titled and closable, and no more: the assistant neither hides in the taskbar nor grows.
    explicit SetupFrame(std::function<void()> closing)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
          closing_(std::move(closing)) {}

protected:
    /// Escape closes the assistant as its window's close button does, as a dialog's does on this desktop.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (const auto closing = std::exchange(closing_, {})) closing();
    }

private:
    std::function<void()> closing_;
};

} // namespace

// ---- Settings

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::show() {
    if (!panel_) make();
    panel_->reveal();
    bringToFront(panel_.get());
}

void SettingsWindow::toggle() {
    if (panel_ && panel_->isFront()) {
        panel_->close();
        return;
    }
    show();
}

void SettingsWindow::make() {
    AppSession& session = session_;
    panel_ =
        ZVSettingsPanel::make(session.strings(SK::as_settings), ZVVantrell::bg, QGuiApplication::primaryScreen(), true);
    ZVSettingsPanel* panel = panel_.get();
    // The title follows the language, as every text inside does.
    observe(panel, [panel, &session] { panel->setWindowTitle(session.strings(SK::as_settings)); });
    auto* content = new ArtistSettingsView({
        .model = [&session]() -> SessionModel& { return *session.model(); },
        .audio = session.audio,
        .prefs = session.prefs,
        .state = session.settingsState,
        .strings = [&session] { return session.strings.named(session.model()->producerName()); },
        .sessionRate = [&session]() -> std::optional<int> {
            const std::optional<SessionFormat> format = session.model()->format();
            return format ? std::optional(format->sampleRate) : std::nullopt;
        },
        .privacyHost = ServiceProfile::current()->privacyHost,
    });
    setEnvironment(content, &Environment::zvSettingsFit, [panel](double height) { panel->fit(height); });
    // The desktop draws no focus ring around controls that paint themselves: ours shows where Tab went.
    performerFocusRing(content, ZVKeyboardFocusCue::shared().visible);
    panel->setContent(content);
    panel->fit();
}

// ---- Setup

SetupWindow::~SetupWindow() {
    delete window_.data();
}

void SetupWindow::show() {
    if (window_) {
        bringToFront(window_);
        return;
    }
    AppSession& session = session_;
    setup_ = session.makeSetup();
    auto* frame = new SetupFrame([this] { closed(); });
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(SetupAssistantView::C::bar));
    frame->setPalette(palette);
    observe(frame, [frame, &session] { frame->setWindowTitle(session.strings(UK::su_title)); });
    auto* view =
        new SetupAssistantView(*setup_, session.strings, [&session] { return session.settingsState.micStereo(); });
    performerFocusRing(view, ZVKeyboardFocusCue::shared().visible);
    frame->setLayout(column({}, {view}));
    setup_->onFinish = [window = QPointer<QWidget>(frame)](ArtistSetup::Outcome) {
        if (window)
            post([window] {
                if (window) window->close();
            });
    };
    zvApplyDarkTitleBar(frame);
    window_ = frame;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = SetupAssistantView::size;
        // A screen lower or narrower than the assistant, as a netbook's at a scale of 1.25 or more, holds its window
        // whole, where its title bar lay above the screen; the assistant then scrolls inside it, its buttons in view.
        keepWhole(frame, {area.center() - QPoint(size.width() / 2, size.height() / 2), size}, area,
                  [frame](const QRect& inside) {
                      frame->setFixedSize(inside.size());
                      frame->setGeometry(inside);
                  });
    } else {
        frame->setFixedSize(SetupAssistantView::size);
    }
    frame->show();
    bringToFront(frame);
}

void SetupWindow::closed() {
    if (setup_) setup_->closed();
    // The view refers to the model: both go together, once the window has gone.
    QObject::connect(window_.data(), &QObject::destroyed, [setup = std::shared_ptr<ArtistSetup>(std::move(setup_))] {});
    window_.clear();
}

void SetupWindow::showIfNeeded() {
    if (session_.prefs.setupState()) return;
    autoShow_ = systemClock().after(autoShowDelaySeconds, [this] {
        if (session_.prefs.setupState() || !session_.isIdle()) return;
        show();
    });
}

} // namespace zv
