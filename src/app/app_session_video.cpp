// The producer's video in a window of its own, during an invited session.

#include "app/app_session.h"
#include "ui/screens/session/session_texts.h"
#include "ui/screens/session/stage/placeholders.h"

namespace zv {

std::optional<PerformerVideoViews> AppSession::videoViews() {
    const std::shared_ptr<LinkBackend> running = link();
    if (!running) return std::nullopt;
    PerformerVideoViews views = running->views();
    views.detach = lifetime_.guard([this] { showVideoWindow(); });
    views.reattach = lifetime_.guard([this] { closeVideoWindow(); });
    views.detached = videoWindow() != nullptr;
    return views;
}

void AppSession::showVideoWindow() {
    const std::shared_ptr<LinkBackend> running = link();
    if (!running) return;
    std::shared_ptr<ZVVideoWindow> window = videoWindow.peek();
    if (!window) {
        const std::shared_ptr<SessionModel> shown = model();
        const SessionTexts texts(strings, *shown);
        window = std::make_shared<ZVVideoWindow>(
            ZVVideoWindow::Options{
                .bus = running->video().remoteBus(),
                .title = strings(K::video_window),
                .autosave = "ZOLVANE Video",
                .placeholder = [shown, texts] { return new CameraOffView(*shown, texts); },
                .reconnect = [shown, texts] { return new ArtistDropOverlay(*shown, texts); },
            },
            defaults);
    }
    window->onClose = lifetime_.guard([this] {
        if (videoWindow.peek()) videoWindow = nullptr;
    });
    videoWindow = window;
    // The window follows a change of language while it is open.
    videoTitle_ = Observation([this, shown = std::weak_ptr(window)] {
        const QString title = strings(K::video_window);
        if (const std::shared_ptr<ZVVideoWindow> open = shown.lock()) untracked([&] { open->setTitle(title); });
    });
    window->show();
}

void AppSession::closeVideoWindow() {
    const std::shared_ptr<ZVVideoWindow> window = videoWindow.peek();
    if (!window) return;
    videoTitle_.stop();
    videoWindow = nullptr;
    window->close();
}

} // namespace zv
