#pragma once

#include "runtime/user_defaults.h"

#include <optional>
#include <utility>

namespace zv {

/// The width and the drag state of a side panel to the right of a stage. `row` is the width of both together.
struct ZVSplitModel {
    static constexpr double gap = 12;
    static constexpr double minWidth = 280;
    static constexpr double defaultWidth = 380;
    static constexpr double minStage = 480;
    static constexpr double collapseBelow = 200;
    static constexpr double keyStep = 16;
    static constexpr double fadedOpacity = 0.45;

    /// A width that is too small or not finite becomes the default.
    ZVSplitModel(bool isOpen, double startWidth);

    [[nodiscard]] static double maxWidth(double row);
    [[nodiscard]] static double clamp(double width, double row);
    /// Never empty, even when the panel cannot grow.
    [[nodiscard]] static std::pair<double, double> sliderRange(double row);

    [[nodiscard]] double shownWidth(double row) const { return clamp(width, row); }
    [[nodiscard]] bool isDragging() const { return dragStart.has_value(); }

    void beginDrag(double row);
    /// `dx` is the pointer's travel since the drag began; moving right narrows the panel.
    void drag(double dx, double row);
    /// A faded panel closes, and keeps the width that it had before the drag.
    void endDrag();
    void reset() { width = defaultWidth; }
    void key(bool wider, double row);

    bool operator==(const ZVSplitModel&) const = default;

    bool open;
    double width; ///< As the user chose it, before it is limited to the row.
    std::optional<double> dragStart;
    bool faded = false; ///< The drag has pulled the panel below `collapseBelow`.
};

/// Keeps the panel's width across launches.
struct ZVSplitStore {
    QString key;
    UserDefaults& defaults;

    [[nodiscard]] double load() const;
    void save(double width) const { defaults.set(key, width); }
};

} // namespace zv
