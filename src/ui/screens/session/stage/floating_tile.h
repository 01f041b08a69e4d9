#pragma once

#include "ui/kit/design/draggable.h"
#include "ui/screens/session/artist_layout.h"

#include <QVariantAnimation>

namespace zv {

/// A picture that rests in a corner of the stage and can be dragged to another. It glides to wherever its
/// resting place moves, except while the stage itself is being resized.
class FloatingTile : public Draggable {
public:
    /// Puts the tile on `stage`, over what is already there.
    void floatOn(QWidget* stage);
    /// Where the tile rests on a stage of that size, wherever a drag or a glide has it now.
    [[nodiscard]] QRect restingPlace(QSize stage) const { return restingFrame(stage); }

protected:
    /// `liftScale` enlarges the tile while it is dragged.
    explicit FloatingTile(double liftScale);

    [[nodiscard]] virtual QRect restingFrame(QSize stage) const = 0;
    /// A drag let the tile go with its centre in that quarter of the stage.
    virtual void dropped(StageCorner corner) = 0;
    /// A press ended without having become a drag.
    virtual void clicked(const Drag&) {}

private:
    void dragChanged(const Drag& drag) override;
    void dragEnded(const Drag& drag) override;
    [[nodiscard]] QRect frameOn(QSize stage);
    void startGlide();

    double liftScale_;
    Observable<std::optional<QPointF>> drag_;
    Observable<double> glided_{1}; ///< How far it has come from `glideFrom_`.
    QVariantAnimation glide_;
    QRect glideFrom_;
    QRect resting_;
    QSize stage_;
};

} // namespace zv
