#pragma once

#include "ui/kit/chrome/split_model.h"
#include "ui/kit/design/layout.h"

#include <QVariantAnimation>

namespace zv {

namespace ZVSplitGrip {
enum class State { normal, hover, drag };

inline constexpr QSize size{4, 40};

[[nodiscard]] constexpr ZVRGB color(State state) {
    if (state == State::drag) return ZVVantrell::copper;
    return state == State::hover ? ZVVantrell::quiet : ZVVantrell::lineStrong;
}
} // namespace ZVSplitGrip

/// The card that a side panel lies on.
inline constexpr Plate zvPanelSurface{12, ZVVantrell::panel, ZVVantrell::line};

/// A stage that takes all free space and, while `open`, a divider and a side panel. The divider is dragged,
/// stepped by the arrow keys or reset by a double click; dragging the panel far too narrow closes it.
class ZVSplitRow : public View {
    Q_OBJECT

public:
    struct Options {
        Binding<bool> open;
        std::optional<ZVSplitStore> store = {};
        LiveText label = {};              ///< The divider's accessible name.
        std::optional<double> width = {}; ///< To start with, in place of the stored one.
    };

    ZVSplitRow(Options options, QWidget* stage, QWidget* panel, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ZVSplitDivider;

    void layOut();
    void persist();
    void fadePanel(bool faded);
    void setPanelOpacity(double opacity);

    Options options_;
    ZVSplitModel model_;
    QWidget* stage_;
    QWidget* panel_;
    QWidget* divider_;
    QVariantAnimation fade_;
    double panelOpacity_ = 1;
};

} // namespace zv
