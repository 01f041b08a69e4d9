#pragma once

#include "ui/kit/controls/fader_cap.h"
#include "ui/kit/design/draggable.h"
#include "ui/kit/meters/meter_source.h"

#include <vector>

namespace zv {

/// A channel's volume fader, in dB. The cap follows the pointer from where the press began; a double
/// click, or a press with Alt held, sets 0 dB.
class ZVGainFader : public Draggable {
    Q_OBJECT

public:
    enum class Axis { vertical, horizontal };

    struct Options {
        Axis axis = Axis::vertical;
        LiveText unit = {};
        ZVStereoSource* meter = nullptr; ///< For the meter lane of the vertical form.
        Live<bool> silent = false;       ///< Darkens that lane.
        bool showsScale = true;
        OnEditing onEditing = {}; ///< Told of presses without Alt; not of keys.
    };

    static constexpr int verticalWidth = 56;
    static constexpr int horizontalHeight = 26;
    static constexpr int verticalInset = 20;
    static constexpr double labelGap = 12;
    static constexpr double tickGap = 5;

    ZVGainFader(LiveText label, Binding<double> db, Options options, QWidget* parent = nullptr);

    /// The levels that a scale of `travel` points has room for, highest first.
    [[nodiscard]] static std::vector<double> visibleLabels(double travel);
    [[nodiscard]] static std::vector<double> visibleTicks(double travel);
    [[nodiscard]] static QString scaleLabel(double db);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    void environmentChanged() override;
    bool event(QEvent* event) override;
    void dragChanged(const Drag& drag) override;
    void dragEnded(const Drag& drag) override;
    bool arrowPressed(Qt::Key key) override;

private:
    [[nodiscard]] bool isVertical() const { return options_.axis == Axis::vertical; }
    [[nodiscard]] bool looksDragged() const { return startPos_ || environment().zvPreviewDragging; }
    [[nodiscard]] double travel() const;
    [[nodiscard]] QPointF capCenter(double db) const;
    [[nodiscard]] ZVFaderCap cap() const;
    [[nodiscard]] QString valueText() const;

    void addMeterLane();
    void layOut();
    void updateBubble();
    void paintScale(QPainter& painter) const;
    void paintVertical(QPainter& painter) const;
    void paintHorizontal(QPainter& painter) const;
    void paintBubble(QPainter& painter) const;

    Binding<double> db_;
    Options options_;
    QWidget* lane_ = nullptr;
    Decoration bubble_;
    std::optional<double> startPos_; ///< Where the cap was when the running drag began.
    bool optionHit_ = false;         ///< The running press began with Alt held.
};

} // namespace zv
