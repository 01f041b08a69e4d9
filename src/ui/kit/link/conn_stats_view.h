#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/link/conn_stats_model.h"

namespace zv {

/// The content of the statistics panel, in full or, while the model is `compact`, the network alone.
/// It is a developer's tool and speaks English in every language. It draws no background.
class ZVConnStatsView : public View {
public:
    static constexpr int fullWidth = 400;
    static constexpr int compactWidth = 300;

    /// `model` has to outlive the view. `onToggle` is asked to flip the model's `compact`.
    ZVConnStatsView(const ZVConnStatsModel& model, const std::function<void(const QString&)>& onCopy,
                    const Action& onToggle, QWidget* parent = nullptr);

    /// The node and the protocol's first word.
    [[nodiscard]] static QString compactChip(const ZVConnStats& stats);

    /// True to the model at once, before the view has followed it.
    [[nodiscard]] QSize sizeHint() const override;
    /// The full form gives way in its sections, which scroll between the header and the footer.
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    const ZVConnStatsModel& model_;
    QWidget* full_;
    /// The full form's sections and the area in which they scroll.
    QWidget* sections_;
    QWidget* scroller_;
    QWidget* compact_;
};

} // namespace zv
