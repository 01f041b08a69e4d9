#pragma once

#include "ui/kit/design/view.h"

#include <functional>
#include <vector>

class QBoxLayout;
class QScrollArea;

namespace zv {

class Button;

struct ZVSettingsTabItem {
    QString id;
    QString title;
    QString symbol;

    bool operator==(const ZVSettingsTabItem&) const = default;
};

/// The frame of a settings page: a row of icon tabs over a padded column that scrolls when it has to.
/// Whenever the height that it needs changes, it tells the environment's `zvSettingsFit`.
class ZVSettingsShell : public View {
public:
    /// The cards of one tab, top to bottom. Called when that tab becomes the selected one.
    using MakePage = std::function<std::vector<QWidget*>(const QString& tabID)>;

    struct Options {
        LiveText title;
        Live<std::vector<ZVSettingsTabItem>> tabs;
        Binding<QString> selection;
        /// For pictures: paints the title bar that the window manager gives a real window.
        bool drawsTitleBar = false;
        MakePage content;
    };

    explicit ZVSettingsShell(Options options, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    void environmentChanged() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] std::vector<Button*> tabButtons() const;
    /// Whether a tab has the window's keyboard, or will have it when the window comes to the front.
    [[nodiscard]] bool keyboardOnTabs() const;
    void keyboardToShownTab();
    void showTabs(const std::vector<ZVSettingsTabItem>& tabs);
    void showPage(const QString& tabID);
    /// Lays a new page out at the window's new height, its scroll bar settled, before anything of it paints.
    void settleBeforePainting();
    void scrollAsAsked();
    void reportHeight();
    [[nodiscard]] int barsHeight() const;
    [[nodiscard]] int columnHeight() const;

    Options options_;
    QBoxLayout* tabCells_;
    QBoxLayout* cards_;
    QBoxLayout* column_;
    QWidget* bars_;
    QScrollArea* scroller_;
    std::optional<ZVSettingsScrollEdge> scrolledTo_;
    std::optional<int> reported_;
};

} // namespace zv
