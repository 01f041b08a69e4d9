#pragma once

#include "session/audio/artist_setup.h"
#include "ui/kit/settings/settings_panel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zv {

class AppSession;

/// Holds the settings panel, which is made on first demand and then only hidden and shown again. Main thread only.
class SettingsWindow {
public:
    explicit SettingsWindow(AppSession& session) : session_(session) {}
    ~SettingsWindow();

    /// Brings the panel to the front, making it first if there is none.
    void show();
    /// Closes the panel when it is in front without a dialog of its own; else shows it.
    void toggle();

    /// None before the panel is first shown.
    [[nodiscard]] ZVSettingsPanel* window() const { return panel_.get(); }
    /// Whether it exists and is on screen.
    [[nodiscard]] bool isVisible() const { return panel_ && panel_->isVisible(); }

private:
    void make();

    AppSession& session_;
    std::unique_ptr<ZVSettingsPanel> panel_;
};

/// Holds the first-run audio assistant while it is open: a window and a fresh `ArtistSetup`, both dropped when the
/// window closes, so that each opening starts at the first step. Main thread only.
class SetupWindow {
public:
    static constexpr double autoShowDelaySeconds = 1.2;

    explicit SetupWindow(AppSession& session) : session_(session) {}
    ~SetupWindow();

    void show();
    /// When the assistant has never run: opens it a moment later, if the application is still idle then.
    void showIfNeeded();

    [[nodiscard]] QWidget* window() const { return window_; }
    [[nodiscard]] ArtistSetup* setup() const { return setup_.get(); }

private:
    void closed();

    AppSession& session_;
    std::unique_ptr<ArtistSetup> setup_;
    QPointer<QWidget> window_;
    Timer autoShow_;
};

} // namespace zv
