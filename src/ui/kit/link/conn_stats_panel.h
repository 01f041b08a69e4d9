#pragma once

#include "runtime/user_defaults.h"
#include "ui/kit/link/conn_stats_model.h"

#include <functional>
#include <memory>

class QWidget;

namespace zv {

class ZVStatsNSPanel;

/// The floating statistics window. It refreshes its model exactly while it is shown, and remembers its
/// place and its form under `autosave`.
class ZVConnStatsPanel {
public:
    ZVConnStatsPanel(std::shared_ptr<ZVConnStatsModel> model, QString autosave, UserDefaults& defaults);
    ~ZVConnStatsPanel();

    void show();
    void close();
    void toggle();
    void toggleCompact();

    [[nodiscard]] bool isVisible() const;
    [[nodiscard]] bool timerRunning() const { return timer_.isActive(); }
    [[nodiscard]] ZVConnStatsModel& model() const { return *model_; }
    /// Null until it is first shown.
    [[nodiscard]] QWidget* window() const;

    /// Takes the report; at first, to the clipboard.
    std::function<void(const QString&)> copy;

private:
    void make();
    void fit();
    void place();
    void saveFrame();
    void startTimer();

    std::shared_ptr<ZVConnStatsModel> model_;
    QString autosave_;
    UserDefaults& defaults_;
    std::unique_ptr<ZVStatsNSPanel> panel_;
    QWidget* view_ = nullptr; ///< In `panel_`.
    Timer timer_;
};

/// Makes the panel on first use, and lets it open only while the host allows it.
class ZVConnStatsGate {
public:
    using Make = std::function<std::unique_ptr<ZVConnStatsPanel>()>;

    explicit ZVConnStatsGate(Make make) : make_(std::move(make)) {}

    /// Withdrawing the permission closes the panel.
    void update(bool allowed);
    void toggle();

    [[nodiscard]] bool allowed() const { return allowed_; }
    [[nodiscard]] bool isOpen() const { return panel_ && panel_->isVisible(); }
    [[nodiscard]] ZVConnStatsPanel* panel() const { return panel_.get(); }

private:
    Make make_;
    bool allowed_ = false;
    std::unique_ptr<ZVConnStatsPanel> panel_;
};

} // namespace zv
