#pragma once

// The window manager draws the real title bar. These make the band under it belong to it.

#include "ui/kit/design/view.h"

#include <QMarginsF>

#include <optional>

namespace zv {

/// What a double click on a title bar does.
enum class ZVTitleBarAction { zoom, minimize, none };

/// "Minimize" and "None" mean what they say; anything else zooms.
[[nodiscard]] ZVTitleBarAction titleBarActionFrom(const std::optional<QString>& setting);
/// The desktop's own choice, read anew: "Minimize", "None", or nothing for a zoom. GNOME keeps it in its window
/// preferences, KDE in kwinrc; other desktops leave it to the window manager, and then a double click zooms.
/// A choice that only the window manager can carry out, such as shading the window, does nothing here.
[[nodiscard]] std::optional<QString> desktopTitleBarSetting();
[[nodiscard]] ZVTitleBarAction currentTitleBarAction();
/// Zooming a maximised window restores it. Does nothing without a window.
void performTitleBarAction(ZVTitleBarAction action, QWidget* window);

/// A container whose empty parts drag the window and answer a double click, except in a static rendering.
class ZVTitleBarView : public View {
    Q_OBJECT

public:
    using View::View;

    /// Asked anew at every double click.
    std::function<ZVTitleBarAction()> action = currentTitleBarAction;
    std::function<void(ZVTitleBarAction, QWidget* window)> perform = performTitleBarAction;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] bool answers(const QMouseEvent* event) const;

    std::optional<QPointF> pressedAt_;
};

/// Gives `window` the brand's background and asks the window manager for a dark frame.
void zvApplyDarkTitleBar(QWidget* window);

/// The frame that the window manager says it has put around `window`, left, top, right and bottom, in points; none
/// until it has framed the window, or where it says nothing. Read anew from the display at each call.
[[nodiscard]] std::optional<QMarginsF> zvReportedFrame(const QWidget* window);

} // namespace zv
