#pragma once

#include "runtime/clock.h"
#include "runtime/observation.h"

#include <QObject>

#include <functional>

class QWidget;

namespace zv {

/// An observable beat that views with the same period share. Its timer runs only while one holds it.
class ZVTicker {
public:
    ZVTicker(double periodSeconds, Clock& clock) : period_(periodSeconds), clock_(clock) {}

    /// The process's ticker of exactly this period, on the real clock.
    static ZVTicker& every(double periodSeconds);

    void retain();
    void release();

    [[nodiscard]] bool isRunning() const { return timer_.isActive(); }
    [[nodiscard]] double period() const { return period_; }

    /// Ticks so far; never reset.
    Observable<qint64> n;

private:
    double period_;
    Clock& clock_;
    int users_ = 0;
    Timer timer_;
};

/// Holds a ticker while a widget is shown, and lives as long as the widget:
///
///     new ZVTicking(page, ZVTicker::every(0.125), [=] { meter->setReading(catcher.read(source)); });
class ZVTicking : public QObject {
public:
    /// `refresh` runs now, when the widget comes on screen and on every tick while it is there.
    ZVTicking(QWidget* widget, ZVTicker& ticker, std::function<void()> refresh);
    ~ZVTicking() override { hold(false); }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hold(bool wanted);

    ZVTicker& ticker_;
    std::function<void()> refresh_;
    Observation ticks_;
    bool holding_ = false;
};

} // namespace zv
