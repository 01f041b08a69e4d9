#pragma once

#include <QObject>
#include <QRegion>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace zv {

/// Watches the real paint events of widget trees and sums them up after every pass of the event loop.
/// It costs nothing unless started. A translucent widget's repaint also counts the widgets behind it.
class ZVLayerDamage : public QObject {
public:
    /// Set this property on a widget that shows video: its pixels are not the render loop's work.
    static constexpr const char* kVideoProperty = "zvVideoSurface";

    struct Counters {
        int ticks = 0;                 ///< Scans.
        int changedTicks = 0;          ///< Scans that found a repainted widget.
        int changedLayers = 0;         ///< Repainted widgets, summed over scans.
        double area = 0;               ///< Repainted square points, summed over scans.
        QRegion region;                ///< Everything that was repainted, in the roots' coordinates.
        std::map<QString, int> byName; ///< By the nearest named ancestor, else by class.
        double spent = 0;              ///< Seconds that the probe itself took.
    };

    /// `roots` is asked anew every time.
    explicit ZVLayerDamage(std::function<std::vector<QWidget*>()> roots) : roots_(std::move(roots)) {}
    explicit ZVLayerDamage(QWidget* root);

    void start();
    void stop();
    void reset() { counters_ = {}; }

    /// Books what was painted since the last scan.
    void scan();

    [[nodiscard]] const Counters& counters() const { return counters_; }

    /// False pauses the probe.
    bool on = true;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void notePaint(const QWidget& widget, const QRegion& region);

    std::function<std::vector<QWidget*>()> roots_;
    QMetaObject::Connection beforeWaiting_;
    std::map<const QWidget*, QString> paintedNames_;
    std::map<const QWidget*, QRegion> paintedByRoot_;
    Counters counters_;
};

} // namespace zv
