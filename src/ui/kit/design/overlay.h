#pragma once

// A widget cannot paint outside its bounds. Focus rings, shadows, glows, value bubbles and help cards
// are painted for it by one transparent overlay that lies over its window and takes no input.

#include "ui/kit/design/kept_layer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zv {

class Overlay;

/// Where translucent widgets lay their colour over a decoration, and that colour.
struct Dimmed {
    QRegion region;
    QColor colour;
};

/// Something drawn around a widget. It follows that widget as it moves, hides or changes windows.
class Decoration : public QObject {
public:
    /// Stacking among the decorations of a window.
    enum class Layer {
        overflow, ///< Only what lies outside the owner, which paints the rest itself.
        ring,
        floating, ///< Never clipped by a scrolling view, covered by a panel nor darkened by a scrim.
    };
    /// Paints in the owner's coordinates.
    using Paint = std::function<void(QPainter&)>;

    /// Hidden at first. `reach` is how far beyond the owner's bounds `paint` may draw.
    Decoration(QWidget* owner, Layer layer, int reach, Paint paint);
    ~Decoration() override;

    void setVisible(bool visible);
    void setReach(int reach);
    /// Call when `paint` would draw something else.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Overlay;

    void attach();
    void detach();
    /// The part of the window that this decoration may paint, and what of it lies beneath a scrim, worked out after a
    /// count of changes to the widgets, for `painted_` as it was then.
    struct Area {
        std::uint64_t changes = 0;
        QRegion of;
        QRegion area;
        Dimmed dimmed;
    };
    [[nodiscard]] const Area& area();
    /// Paints `region` of the window, which lies within `area`, from what `paint_` drew last.
    void paintKept(QPainter& painter, const QRegion& region);

    QWidget* owner_;
    Layer layer_;
    int reach_;
    Paint paint_;
    bool visible_ = false;
    QPointer<Overlay> overlay_;
    std::vector<QPointer<QWidget>> watched_;
    QRegion painted_;
    Area area_;
    KeptLayer kept_;       ///< What `paint_` draws over the bounds of `painted_`, until `update`.
    KeptLayer dimmedKept_; ///< The same beneath a scrim of `dimmedColour_`.
    QColor dimmedColour_;
    QRect keptBox_;
};

/// The overlay of `widget`'s window. A child of it floats over everything and takes no input.
[[nodiscard]] QWidget* overlayOf(QWidget* widget);

/// Says that `widget` hides what lies under it, so the decorations of those widgets must not show through.
/// A `Panel` with a solid fill says so by itself.
void setCoversDecorations(QWidget* widget, bool covers = true);

/// Keeps the decorations of everything in `widget` inside its bounds, as scrolling views do by themselves.
void setClipsDecorations(QWidget* widget);

/// Says that `widget` lays `colour` over what lies under it, as a scrim does, so the decorations of those widgets are
/// darkened as the widgets are; none says that it no longer does.
void setDimsDecorations(QWidget* widget, std::optional<QColor> colour);

} // namespace zv
