#pragma once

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
/// The width of the frame's borders left and right together; 0 until the window manager has framed the window.
[[nodiscard]] double windowSides(const QWidget* window);
[[nodiscard]] QRectF windowFrame(const QWidget* window, double chrome);
void setWindowFrame(QWidget* window, const QRectF& frame, double chrome);
/// What panels and docks leave of the screen that shows `frame`, or else of the window's own screen.
[[nodiscard]] QRectF visibleFrame(const QWidget* window, const std::optional<QRectF>& frame = {});

/// Puts a window at its `frame` once more when it first becomes active with a frame of known size.
class FramedAgain : public QObject {
public:
    /// Lives no longer than `window`.
    FramedAgain(QWidget* window, std::function<QRectF(double chrome)> frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<QRectF(double chrome)> frame_;
};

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
