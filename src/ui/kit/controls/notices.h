#pragma once

// Small surfaces for a message. Showing, hiding and remembering are the host's business.

#include "ui/kit/design/layout.h"

#include <optional>

class QGridLayout;

namespace zv {

class WrappingText;

/// Advice with an action button and a "never again" check box. `onNever` runs each time that is ticked.
class ZVHintCard : public Panel {
public:
    ZVHintCard(LiveText text, LiveText action, LiveText never, Action onAction, Action onNever,
               QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    Observable<bool> neverOn_{false};
};

/// An amber warning, with a view of the host's at its trailing end. Where the text would have no room beside that
/// view for its longest word, the view goes under the text, at its right.
class ZVWarnBar : public Panel {
public:
    explicit ZVWarnBar(LiveText text, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// At `width`, whether the trailing view stands beside the text.
    [[nodiscard]] bool besideAt(int width) const;
    /// The height of the trailing view at `width`, which may wrap onto more lines where it has less room.
    [[nodiscard]] int trailingHeight(int width) const;
    void arrange(bool beside);

    WrappingText* text_ = nullptr;
    QWidget* mark_ = nullptr;
    QWidget* trailing_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::optional<bool> beside_;
};

} // namespace zv
