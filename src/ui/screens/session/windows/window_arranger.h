#pragma once

#include "ui/screens/texts/l10n.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace zv {

class UserDefaults;

/// Sets up the main window, and places one auxiliary window beside it. It keeps no window alive.
class WindowArranger : public QObject {
public:
    static constexpr const char* mainAutosave = "ZOLVANE.performer.main";

    static WindowArranger& shared();

    /// Gives `window` its dark frame and its saved or first place, and from then on keeps that place in
    /// `defaults`. Tells `leastContent` the least size of the content that leaves the framed window room on its
    /// screen: at once, from an estimate of the frame, and again once the window manager has framed it. Best called
    /// before the window is shown.
    void setUpMain(QWidget* window, UserDefaults& defaults, std::function<void(QSize)> leastContent);
    /// Takes `content` into a window of its own, unless one is open, which then comes to the front.
    void showAux(const QString& title, QWidget* content);

private:
    void placeAux();

    QPointer<QWidget> main_;
    QPointer<QWidget> aux_;
    bool auxPlaced_ = false;
};

/// Calls `onWindow` once, with the window in which `view` is first shown.
class WindowHook : public QObject {
public:
    WindowHook(QWidget* view, std::function<void(QWidget* window)> onWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QWidget*)> onWindow_;
};

/// The titles of the other windows, in the present language.
struct ArtistWindowTitles {
    explicit ArtistWindowTitles(const L10n& strings)
        : settings(strings(SK::as_settings)), video(strings(K::video_window)) {}

    bool operator==(const ArtistWindowTitles&) const = default;

    QString settings;
    QString video;
};

/// Makes `window` the active one, also when it was minimised.
void bringToFront(QWidget* window);

} // namespace zv
