#pragma once

#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "support/qt/manual_clock.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/chrome/video_frames.h"
#include "ui/screens/session/artist_view_state.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/performer_screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace zv::test {

/// A session over the demo backend, on a clock of its own, and its window on request.
struct DemoSession {
    explicit DemoSession(const QString& producer = "Tarvin Oke", bool linked = true, const QString& me = "Velsa")
        : backend(std::make_shared<FakeBackend>(producer, me, linked, clock)),
          model(SessionModel::make(backend, ParamTable::standard(), clock)) {
        environment.openArtistSettings = [] {};
    }

    /// The producer joins, and both cameras run.
    void joinWithVideo() {
        backend->producerJoin();
        backend->inject(SessionEvents::RemoteVideo{RemoteVideo::live});
        backend->inject(SessionEvents::Camera{true});
        video = PerformerVideoViews{.remote = [] { return new ZVVideoTestCard(true); },
                                    .me = [] { return new ZVVideoTestCard(true); },
                                    .detach = [this] { video.edit()->detached = true; },
                                    .reattach = [this] { video.edit()->detached = false; }};
    }

    [[nodiscard]] PerformerScreen* makeScreen(const L10n& strings) {
        environment.performerVideo = video;
        return new PerformerScreen(model, strings, {.meters = hub, .viewState = view, .environment = environment});
    }

    void open(QSize size = {1280, 800}) {
        screen = makeScreen(t);
        host = std::make_unique<ViewHost>(screen, size);
    }

    /// Lets time pass and the views follow.
    void wait(double seconds) {
        clock.advance(seconds);
        settleViews();
    }

    /// The first visible view of that accessible name, or null.
    [[nodiscard]] QWidget* shown(const QString& name) const {
        settleViews();
        for (QWidget* widget : screen->findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->accessibleName() == name) return widget;
        }
        return nullptr;
    }

    /// The first visible view of that type, or null.
    template <typename Wanted>
    [[nodiscard]] Wanted* shown(QWidget* root = nullptr) const {
        settleViews();
        for (QWidget* widget : (root ? root : screen)->findChildren<QWidget*>()) {
            if (auto* wanted = dynamic_cast<Wanted*>(widget); wanted && widget->isVisible()) return wanted;
        }
        return nullptr;
    }

    void click(const QString& name) {
        QWidget* control = shown(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        pointer.wait(1000).click(control);
    }

    [[nodiscard]] auto timesSent(const PerformerCommand& command) const {
        return std::ranges::count(backend->commands, command);
    }

    const L10n t{ZVLang::en, "Tarvin Oke"};
    ManualClock clock;
    std::shared_ptr<FakeBackend> backend;
    std::shared_ptr<SessionModel> model;
    std::shared_ptr<MeterHub> hub = std::make_shared<MeterHub>();
    std::shared_ptr<ArtistViewState> view = std::make_shared<ArtistViewState>();
    Observable<std::optional<PerformerVideoViews>> video;
    PerformerEnvironment environment;
    Pointer pointer;
    PerformerScreen* screen = nullptr;
    std::unique_ptr<ViewHost> host;
};

} // namespace zv::test
