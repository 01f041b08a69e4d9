#include "ui/kit/design/layout.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>

namespace zv {
namespace {

bool canGrow(const QWidget* widget, Qt::Orientation axis) {
    const QSizePolicy policy = widget->sizePolicy();
    if (axis == Qt::Horizontal) {
        return (policy.horizontalPolicy() & QSizePolicy::GrowFlag) && widget->maximumWidth() > widget->minimumWidth();
    }
    return (policy.verticalPolicy() & QSizePolicy::GrowFlag) && widget->maximumHeight() > widget->minimumHeight();
}

Qt::Alignment alignmentOf(const LayoutItem& item, Qt::Orientation across, Qt::Alignment ofLayout) {
    if (item.alignment) return item.alignment;
    if (item.layout) return ofLayout;
    if (!canGrow(item.widget, across)) {
        // Left unaligned, a narrow widget would keep its whole column from growing wider.
        return ofLayout || across == Qt::Vertical ? ofLayout : Qt::AlignLeft;
    }
    const bool wraps = across == Qt::Horizontal && item.widget->hasHeightForWidth();
    return wraps || item.widget->sizePolicy().expandingDirections().testFlag(across) ? Qt::Alignment() : ofLayout;
}

QSpacerItem* spacer(const LayoutItem& item, Qt::Orientation along) {
    const auto policy = item.stretch > 0 ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed;
    return along == Qt::Horizontal ? new QSpacerItem(*item.space, 0, policy, QSizePolicy::Minimum)
                                   : new QSpacerItem(0, *item.space, QSizePolicy::Minimum, policy);
}

QBoxLayout* line(Qt::Orientation along, const LayoutStyle& style, const std::vector<LayoutItem>& items) {
    auto* layout = new QBoxLayout(along == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout->setSpacing(style.spacing);
    layout->setContentsMargins(style.padding);
    for (const LayoutItem& item : items) {
        if (item.space) {
            layout->addSpacerItem(spacer(item, along));
            // Beside an item that was told to grow, a stretch keeps only its minimum.
            const auto grows = [](const LayoutItem& other) { return !other.space && other.stretch > 0; };
            if (std::ranges::none_of(items, grows)) layout->setStretch(layout->count() - 1, item.stretch);
            continue;
        }
        if (!item.widget && !item.layout) continue;
        const Qt::Orientation across = along == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
        const Qt::Alignment alignment = alignmentOf(item, across, style.align);
        if (item.widget) {
            layout->addWidget(item.widget, item.stretch, alignment);
        } else {
            if (alignment) item.layout->setAlignment(alignment);
            layout->addLayout(item.layout, item.stretch);
        }
    }
    return layout;
}

/// Centres `widget` along each axis on which it cannot grow.
Qt::Alignment centringOf(const QWidget* widget) {
    Qt::Alignment alignment;
    alignment.setFlag(Qt::AlignHCenter, !canGrow(widget, Qt::Horizontal));
    alignment.setFlag(Qt::AlignVCenter, !canGrow(widget, Qt::Vertical));
    return alignment;
}

} // namespace

LayoutItem stretch(int minimum) {
    return grow(space(minimum));
}

LayoutItem space(int points) {
    LayoutItem item;
    item.space = points;
    return item;
}

LayoutItem grow(LayoutItem item, int weight) {
    item.stretch = weight;
    return item;
}

LayoutItem aligned(LayoutItem item, Qt::Alignment alignment) {
    item.alignment = alignment;
    return item;
}

QBoxLayout* row(const LayoutStyle& style, const std::vector<LayoutItem>& items) {
    return line(Qt::Horizontal, style, items);
}

QBoxLayout* column(const LayoutStyle& style, const std::vector<LayoutItem>& items) {
    return line(Qt::Vertical, style, items);
}

QLayout* layers(const std::vector<LayoutItem>& items, QMargins padding) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(padding);
    grid->setSpacing(0);
    for (const LayoutItem& item : items) {
        if (item.widget) grid->addWidget(item.widget, 0, 0, item.alignment ? item.alignment : centringOf(item.widget));
        if (item.layout) grid->addLayout(item.layout, 0, 0, item.alignment);
    }
    return grid;
}

Panel::Panel(Live<Plate> plate, QLayout* content, QWidget* parent) : View(parent) {
    if (content) setLayout(content);
    observe(this, [this, plate = std::move(plate)] {
        const Plate wanted = plate();
        if (std::exchange(plate_, wanted) == wanted) return;
        constexpr double kSolidFrom = 0.5;
        setCoversDecorations(this, plate_.fill.a >= kSolidFrom);
        setOverflow(shadowReach(plate_.shadow));
        redraw();
    });
}

View* box(QLayout* content) {
    auto* view = new View;
    view->setLayout(content);
    return view;
}

View* horizontalRule(const ZVRGB& color) {
    auto* rule =
        new Canvas({}, [color](QPainter& painter, const QRectF& bounds) { fillShape(painter, {bounds}, color); });
    rule->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return sized(-1, 1, rule);
}

View* verticalRule(int length, const ZVRGB& color) {
    return sized(1, length, horizontalRule(color));
}

QScrollArea* scrolling(QWidget* content) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // Qt brings a control into view only for Tab and Shift+Tab from another control within; this also does where the
    // keyboard comes in from a control outside, or is handed over. Not for a click, whose control lies under the
    // pointer already, and which would move it away from a press that goes on as a drag. Nor where the keyboard comes
    // back from another window or a popup to the control that had it: the content stays where it was scrolled.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget* before, QWidget* now) {
        if (now && before && before->window() == now->window() && area->widget() && area->widget()->isAncestorOf(now) &&
            QGuiApplication::mouseButtons() == Qt::NoButton)
            area->ensureWidgetVisible(now);
    });
    return area;
}

QLineEdit* bareLineEdit(const Font& font, const ZVRGB& color) {
    auto* field = new QLineEdit;
    field->setFrame(false);
    field->setFont(font);
    QPalette colors = field->palette();
    colors.setColor(QPalette::Text, color);
    colors.setColor(QPalette::PlaceholderText, ZVVantrell::quiet);
    field->setPalette(colors);
    return field;
}

void setShown(QWidget* widget, bool shown) {
    if (shown && !widget->parentWidget()) {
        widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    } else {
        widget->setVisible(shown);
    }
}

} // namespace zv
