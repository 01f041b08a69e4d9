#pragma once

// Layouts written as expressions:
//
//     setLayout(row({.spacing = 8, .padding = pad(14, 10)}, {icon, grow(title), stretch(), close}));

#include "ui/kit/design/view.h"

#include <QBoxLayout>
#include <QMargins>

#include <vector>

class QLineEdit;
class QScrollArea;

namespace zv {

[[nodiscard]] constexpr QMargins pad(int all) {
    return {all, all, all, all};
}
[[nodiscard]] constexpr QMargins pad(int horizontal, int vertical) {
    return {horizontal, vertical, horizontal, vertical};
}

/// A widget, a nested layout or empty space. A null widget is left out.
struct LayoutItem {
    LayoutItem() = default;
    LayoutItem(QWidget* view) : widget(view) {}
    LayoutItem(QLayout* nested) : layout(nested) {}

    QWidget* widget = nullptr;
    QLayout* layout = nullptr;
    std::optional<int> space;
    int stretch = 0;
    Qt::Alignment alignment;
};

/// Empty space that takes what is left over, and at least `minimum` points.
[[nodiscard]] LayoutItem stretch(int minimum = 0);
/// Empty space of a fixed length. Like `stretch`, it adds to the layout's one spacing between its neighbours.
[[nodiscard]] LayoutItem space(int points);
/// Gives `item` what is left over, shared by `weight`.
[[nodiscard]] LayoutItem grow(LayoutItem item, int weight = 1);
/// Keeps `item` at its own size and puts it at one side of its cell.
[[nodiscard]] LayoutItem aligned(LayoutItem item, Qt::Alignment alignment);

struct LayoutStyle {
    int spacing = 0;
    QMargins padding = {};
    /// Across the layout's direction, for items that neither expand nor wrap. Without it an item fills
    /// its cell as far as it can, and is otherwise centred in a row and leading in a column.
    Qt::Alignment align = {};
};

[[nodiscard]] QBoxLayout* row(const LayoutStyle& style, const std::vector<LayoutItem>& items = {});
[[nodiscard]] QBoxLayout* column(const LayoutStyle& style, const std::vector<LayoutItem>& items = {});
/// Items over one another, back to front. One that is not `aligned` fills the cell, or is centred if it cannot.
[[nodiscard]] QLayout* layers(const std::vector<LayoutItem>& items, QMargins padding = {});

/// A container with a background. With a solid fill it also hides the decorations of what it covers.
class Panel : public View {
    Q_OBJECT

public:
    explicit Panel(Live<Plate> plate, QLayout* content = nullptr, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override { paintPlate(painter, bounds(), plate_); }

private:
    Plate plate_;
};

/// A container that draws nothing.
[[nodiscard]] View* box(QLayout* content);
/// A hairline across a column, or with a `length` a short upright one in a row.
[[nodiscard]] View* horizontalRule(const ZVRGB& color = ZVColor::divider);
[[nodiscard]] View* verticalRule(int length, const ZVRGB& color = ZVColor::divider);
/// Scrolls `content` vertically, with no frame and no background. A control of it that takes the keyboard, other than
/// by a click, is scrolled into view.
[[nodiscard]] QScrollArea* scrolling(QWidget* content);
/// A text field with no frame and no background, to be laid on a plate.
[[nodiscard]] QLineEdit* bareLineEdit(const Font& font = ZVFont::body, const ZVRGB& color = ZVColor::text);

/// Like `setVisible`, but never opens a widget that has no parent yet as a window of its own.
void setShown(QWidget* widget, bool shown);

/// Keeps `widget` shown, or enabled, while `condition` holds.
template <std::derived_from<QWidget> Widget>
Widget* shownWhen(Live<bool> condition, Widget* widget) {
    observe(widget, [widget, condition = std::move(condition)] {
        const bool shown = condition();
        untracked([&] { setShown(widget, shown); });
    });
    return widget;
}

template <std::derived_from<QWidget> Widget>
Widget* enabledWhen(Live<bool> condition, Widget* widget) {
    observe(widget, [widget, condition = std::move(condition)] { widget->setEnabled(condition()); });
    return widget;
}

/// Fixes the width and the height of `widget`; -1 leaves one of them free.
template <std::derived_from<QWidget> Widget>
Widget* sized(int width, int height, Widget* widget) {
    if (width >= 0) widget->setFixedWidth(width);
    if (height >= 0) widget->setFixedHeight(height);
    return widget;
}

} // namespace zv
