#include "ui/kit/settings/settings_shell.h"

#include "ui/kit/design/button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_metrics.h"
#include "ui/kit/settings/settings_palette.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace zv {
namespace {

constexpr QMargins kColumnPadding(22, 16, 22, 20);
constexpr QMargins kTabBarPadding(12, 2, 12, 7);
constexpr int kNarrowestTab = 62;
/// Keeps the tabs off the window manager's title bar.
constexpr int kSpaceUnderFrame = 6;

QWidget* paintedTitleBar(const LiveText& title) {
    constexpr double kDot = 12;
    constexpr double kDotGap = 8;
    constexpr double kDotsLeft = 14;
    static constexpr std::array kDots{ZVRGB(0xFF5F57), ZVSettingsColor::controlLine, ZVSettingsColor::controlLine};

    auto* bar = new Canvas({}, [title](QPainter& painter, const QRectF& box) {
        paintText(painter, box, title(), ZVFont::bodyStrong, ZVVantrell::text);
        QPointF center(kDotsLeft + kDot / 2, box.center().y());
        for (const ZVRGB& color : kDots) {
            fillShape(painter, Shape::circle(center, kDot), color);
            center.rx() += kDot + kDotGap;
        }
    });
    bar->follow(title);
    return sized(-1, ZVSettingsMetrics::titleBar, bar);
}

QWidget* tabCell(const ZVSettingsTabItem& tab, const Binding<QString>& selection) {
    const auto selected = [selection, id = tab.id] { return selection.get() == id; };
    auto* icon =
        new SymbolView(tab.symbol, Font{17}, [=] { return selected() ? ZVTabsColor::iconOn : ZVTabsColor::off; });
    auto* caption =
        new Label(tab.title, ZVFont::caption, [=] { return selected() ? ZVVantrell::text : ZVTabsColor::off; });
    caption->shrinkTo(0.85)->aligned(Qt::AlignHCenter);

    const QMargins padding(4, 7, 4, 6);
    QBoxLayout* content =
        column({.spacing = 4, .padding = padding}, {aligned(sized(-1, 22, icon), Qt::AlignHCenter), caption});
    content->addStrut(kNarrowestTab - padding.left() - padding.right());

    auto* cell = new Button([=] { return Plate{8, selected() ? ZVTabsColor::selected : ZVColor::clear}; }, content,
                            [selection, id = tab.id] { callHost(selection.set, id); });
    cell->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    cell->setSelected(selected);
    cell->setAccessibleName(tab.title);
    return cell;
}

} // namespace

ZVSettingsShell::ZVSettingsShell(Options options, QWidget* parent)
    : View(parent),
      options_(std::move(options)),
      tabCells_(row({.spacing = 2})),
      cards_(column({.spacing = 12})),
      column_(column({.padding = kColumnPadding}, {stretch(), cards_, stretch()})),
      scroller_(scrolling(box(column_))) {
    View* tabBar = box(row({.padding = kTabBarPadding}, {stretch(), tabCells_, stretch()}));
    tabBar->followName(options_.title);
    const LayoutItem top = options_.drawsTitleBar ? paintedTitleBar(options_.title) : space(kSpaceUnderFrame);
    bars_ = new Panel(Plate{.fill = ZVTabsColor::bar}, column({}, {top, tabBar, horizontalRule(ZVTabsColor::line)}));
    bars_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    setLayout(column({}, {bars_, grow(scroller_)}));
    setMaximumWidth(ZVSettingsMetrics::topWidth);
    setEnvironment(this, &Environment::colorScheme, ColorScheme::dark);
    scroller_->widget()->installEventFilter(this);
    connect(scroller_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ZVSettingsShell::scrollAsAsked);

    observeValue(this, options_.tabs, [this](const auto& tabs) { showTabs(tabs); });
    observeValue(this, options_.selection.get, [this](const QString& tabID) { showPage(tabID); });
}

QSize ZVSettingsShell::sizeHint() const {
    return {ZVSettingsMetrics::topWidth, barsHeight() + columnHeight()};
}

void ZVSettingsShell::paint(QPainter& painter) {
    painter.fillRect(rect(), ZVTabsColor::content.color());
}

void ZVSettingsShell::environmentChanged() {
    View::environmentChanged();
    const Environment values = environment();
    scrolledTo_ = values.zvStaticRendering ? values.zvSettingsScrolledTo : std::nullopt;
    scroller_->setVerticalScrollBarPolicy(values.zvStaticRendering ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);

    const bool fromBottom = scrolledTo_ == ZVSettingsScrollEdge::bottom;
    column_->setStretch(0, fromBottom ? 1 : 0);
    column_->setStretch(2, fromBottom ? 0 : 1);
    scrollAsAsked();

    // There may be a new listener.
    reported_.reset();
    reportHeight();
}

bool ZVSettingsShell::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) reportHeight();
    // A window that comes to the front with no control holding its keyboard hands it to the first in its order, the
    // first tab, which would ring beside the one shown: as when the settings first open, or when a page changed under
    // the control that had it, as the account's does while its sign-in window is in front. The shown tab takes it.
    if (event->type() == QEvent::WindowActivate && isVisible() && !window()->focusWidget()) keyboardToShownTab();
    return View::event(event);
}

std::vector<Button*> ZVSettingsShell::tabButtons() const {
    std::vector<Button*> buttons;
    for (int index = 0; index < tabCells_->count(); ++index) {
        if (auto* cell = qobject_cast<Button*>(tabCells_->itemAt(index)->widget())) buttons.push_back(cell);
    }
    return buttons;
}

bool ZVSettingsShell::keyboardOnTabs() const {
    const std::vector<Button*> buttons = tabButtons();
    return std::ranges::find(buttons, window()->focusWidget()) != buttons.end();
}

void ZVSettingsShell::keyboardToShownTab() {
    for (Button* cell : tabButtons()) {
        if (cell->isSelected()) cell->setFocus(Qt::OtherFocusReason);
    }
}

bool ZVSettingsShell::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) reportHeight();
    return false;
}

void ZVSettingsShell::showTabs(const std::vector<ZVSettingsTabItem>& tabs) {
    std::vector<QWidget*> cells;
    cells.reserve(tabs.size());
    for (const ZVSettingsTabItem& tab : tabs) cells.push_back(tabCell(tab, options_.selection));
    // New cells, in another language say, take the place of the one that had the keyboard.
    const bool keyboardWasOnTabs = keyboardOnTabs();
    replaceWidgets(tabCells_, cells);
    if (keyboardWasOnTabs) keyboardToShownTab();
}

void ZVSettingsShell::showPage(const QString& tabID) {
    // The old page goes first, so that it lets go of a camera or a feed before the new one asks for it.
    replaceWidgets(cards_, {});
    replaceWidgets(cards_, options_.content(tabID));
    scroller_->verticalScrollBar()->setValue(0);
    settleBeforePainting();
    // A tab takes no keyboard when clicked: the keyboard on the tabs follows the shown one, or it would ring another.
    if (keyboardOnTabs()) keyboardToShownTab();
}

void ZVSettingsShell::settleBeforePainting() {
    // Told at the layout's request on a later turn, the window painted a new page once squeezed into the last one's
    // height, its cards empty, and took the page's height only at the next frame; and the page's scroll bar came a
    // frame after that. So a window on the screen takes its height now, and its layouts and scroll bar follow it now;
    // one that is still to be shown lays itself out as it shows.
    if (!isVisible()) return;
    reportHeight();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void ZVSettingsShell::scrollAsAsked() {
    if (!scrolledTo_) return;
    QScrollBar* bar = scroller_->verticalScrollBar();
    bar->setValue(scrolledTo_ == ZVSettingsScrollEdge::bottom ? bar->maximum() : 0);
}

void ZVSettingsShell::reportHeight() {
    const int total = barsHeight() + (scrolledTo_ ? 0 : columnHeight());
    if (std::exchange(reported_, total) == total) return;
    updateGeometry();
    callHost(environment().zvSettingsFit, total);
}

int ZVSettingsShell::barsHeight() const {
    return bars_->sizeHint().height();
}

int ZVSettingsShell::columnHeight() const {
    // At the full width, so that a scroll bar that comes and goes cannot change the answer.
    return column_->hasHeightForWidth() ? column_->totalHeightForWidth(ZVSettingsMetrics::topWidth)
                                        : column_->totalSizeHint().height();
}

} // namespace zv
