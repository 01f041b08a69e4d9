#pragma once

#include "runtime/clock.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/kept_layer.h"
#include "ui/screens/session/stage/floating_tile.h"
#include "ui/screens/session/stage/stage_context.h"

namespace zv {

/// The performer's own picture over the stage. A click swaps it with the producer's, a double click changes
/// its size, and a drag takes it to another corner.
class SelfPip : public FloatingTile {
public:
    enum class Content { me, meOff, producer, producerOff };

    /// `forceHover` shows its buttons without a pointer. `keepClear` gives the control along the stage's top, on a
    /// stage of a size, that the picture leaves whole, if one shows.
    SelfPip(StageContext context, bool forceHover, std::function<std::optional<QRect>(QSize stage)> keepClear);

    [[nodiscard]] Content content() const;

protected:
    [[nodiscard]] QRect restingFrame(QSize stage) const override;
    void dropped(StageCorner corner) override { context_.view.corner = corner; }
    void clicked(const Drag& drag) override;
    [[nodiscard]] Shape hitShape() const override { return {bounds(), ArtistLayout::stageRadius}; }
    void paint(QPainter& painter) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] QWidget* makePicture() const;
    [[nodiscard]] QWidget* makeTrim();
    [[nodiscard]] QWidget* makeButtons();
    void tap() const;
    void putAway() const;

    StageContext context_;
    std::function<std::optional<QRect>(QSize)> keepClear_;
    Observable<bool> hover_;
    KeptLayer fill_;    ///< The plate's fill, drawn for the size and the pixels a point that it has.
    Timer singleClick_; ///< Waits out the time in which a second click would make it a double click.
};

/// Stands in the self view's corner while that is put away, and brings it back.
class SelfPipPill : public Button {
public:
    explicit SelfPipPill(const StageContext& context);
};

} // namespace zv
