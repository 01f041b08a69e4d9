#pragma once

#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

// The frames of real windows, title bar included, in the upward coordinates of `WindowFit`.

class QWidget;

namespace zv {

class UserDefaults;

/// The height of the title bar; an estimate until the window manager has framed the window.
[[nodiscard]] double windowChrome(const QWidget* window);
[[nodiscard]] QRectF windowFrame(const QWidget* window, double chrome);
void setWindowFrame(QWidget* window, const QRectF& frame, double chrome);
/// What panels and docks leave of the screen that shows `frame`, or else of the window's own screen.
[[nodiscard]] QRectF visibleFrame(const QWidget* window, const std::optional<QRectF>& frame = {});

/// The screen that `visibleFrame` gives, in Qt's coordinates.
[[nodiscard]] QRect visibleArea(const QWidget* window, const std::optional<QRectF>& frame = {});
/// The inside of a window that `setWindowFrame` puts at `frame` before the window manager has framed it, in Qt's
/// coordinates.
[[nodiscard]] QRect insideAt(const QRectF& frame, double chrome);

/// What the window manager's frame adds around the inside of `window`, in points: as it has framed the window or,
/// until it has, another shown window of ours; else room enough for the usual title bars and borders.
[[nodiscard]] QMarginsF frameAround(const QWidget* window);
/// `inside`, in Qt's coordinates, moved and if need be made smaller so that with `frame` around it the window lies
/// whole within `area`; as it is where it does already.
[[nodiscard]] QRect insideWhole(const QRect& inside, const QMarginsF& frame, const QRect& area);

/// Keeps a window that is about to be shown whole within `area`, title bar and borders included. At once `place`
/// gets the inside, in Qt's coordinates, that the frame `frameAround` expects leaves whole; and at the first event
/// after which the window manager's real frame can be read (the window shown, exposed, moved, resized or made active,
/// whichever comes first), `place` gets it again for that frame, where that frame would not lie whole. `place` sets
/// the window's least size and its geometry, and lives no longer than `window`.
void keepWhole(QWidget* window, const QRect& wanted, const QRect& area, std::function<void(const QRect&)> place);

/// Puts a window that is about to be shown at the frame that `frame` gives once more, for the window manager's real
/// frame, at the first event after which that can be read (as for `keepWhole`): `frame` gets the height of the title
/// bar and the borders below and above together, and the width of the borders left and right together, in points.
/// Where the frame would not lie whole within `area`, in Qt's coordinates, the window is moved and if need be made
/// smaller until it does, and `shrunk` first gets the inside that it will have, to lower the window's least size to.
/// Both live no longer than `window`.
void placeAgainOnceFramed(QWidget* window, const QRect& area, std::function<QRectF(double chrome, double sides)> frame,
                          std::function<void(QSize inside)> shrunk);

/// Stores the frame of a window whenever the user moves or resizes it.
class FrameAutosave : public QObject {
public:
    /// Lives as long as `window`, which `defaults` have to outlive.
    FrameAutosave(QWidget* window, UserDefaults& defaults, QString name, double chrome);

    [[nodiscard]] static std::optional<QRectF> savedFrame(const UserDefaults& defaults, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    UserDefaults& defaults_;
    QString name_;
    double chrome_;
};

} // namespace zv
