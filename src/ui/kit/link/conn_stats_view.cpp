#include "ui/kit/link/conn_stats_view.h"

#include "base/status/conn_stats_rows.h"
#include "ui/kit/controls/plate_button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/link/conn_stats_menu.h"
#include "ui/kit/link/stats_palette.h"
#include "ui/kit/link/stats_sections.h"

#include <QEvent>
#include <QScrollArea>

#include <algorithm>
#include <vector>

namespace zv {
namespace {

using Model = ZVConnStatsModel;
using stats_sections::value;

constexpr QMargins kSectionPadding = pad(14, 10);

ZVRGB toneColor(ZVLinkTone tone) {
    switch (tone) {
    case ZVLinkTone::ok: return D1::green;
    case ZVLinkTone::amber: return D1::amber;
    case ZVLinkTone::red: return D1::red;
    case ZVLinkTone::quiet: break;
    }
    return D1::head;
}

QWidget* dot(const Model& model, int size) {
    const auto plate = [&model] {
        const ZVRGB color = toneColor(model.stats->tone);
        return Plate{.radius = kCapsule, .fill = color, .shadow = {color.opacity(0.6), 4}};
    };
    return sized(size, size, new Panel(plate));
}

/// The word for the link stays whole: the chips beside it, whose names and ports run long, give way first.
QWidget* status(const Model& model, double size) {
    return (new Label(value(model, "status"), Font{size, QFont::DemiBold}.numbers(), D1::text))->fixed();
}

QWidget* chip(LiveText text) {
    auto* label = new Label(text, ZVFont::caption.numbers(), D1::text);
    auto* capsule = new Panel(Plate{kCapsule, D1::chip}, row({.padding = pad(8, 0)}, {label}));
    // A relay's host and port are cut short beside a long status, or in a panel that scrolls: the whole is a hover
    // away.
    capsule->followHelp(std::move(text));
    capsule->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return sized(-1, 20, capsule);
}

QWidget* lock(const Model& model) {
    const auto closed = [&model] { return model.stats->encrypted.value_or(false); };
    const LiveText meaning = [closed] { return QString(closed() ? "Encrypted" : "Not encrypted"); };
    auto* icon = new SymbolView([closed] { return QString(closed() ? "lock.fill" : "lock.open.fill"); }, Font{11},
                                [closed] { return closed() ? D1::lock : D1::amber; });
    icon->setAccessibility({.role = QAccessible::Graphic});
    icon->followName(meaning);
    icon->followHelp(meaning);
    return shownWhen([&model] { return model.stats->encrypted.has_value(); }, icon);
}

/// Where the header is short of room, its first chip, the relay's host and port that run long, gives way alone while
/// it can, and the short chips beside it stay whole; past that, all of them share the cut.
class FirstChipGivesWay : public QObject {
public:
    FirstChipGivesWay(QWidget* row, QWidget* first, std::vector<QWidget*> kept)
        : QObject(row), row_(row), first_(first), kept_(std::move(kept)) {
        row->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    void fit() {
        const QLayout* layout = row_->layout();
        const QMargins margins = layout->contentsMargins();
        int wanted = margins.left() + margins.right();
        int shown = 0;
        for (int index = 0; index < layout->count(); ++index) {
            const QLayoutItem* item = layout->itemAt(index);
            if (item->isEmpty()) continue;
            wanted += item->sizeHint().width();
            ++shown;
        }
        wanted += layout->spacing() * std::max(shown - 1, 0);
        const int slack = first_->sizeHint().width() - first_->minimumSizeHint().width();
        const bool keep = wanted - row_->width() <= slack;
        // A chip's own wish does not follow its least width, so setting it again changes nothing and asks no layout.
        for (QWidget* chip : kept_) chip->setMinimumWidth(keep ? chip->sizeHint().width() : 0);
    }

    QWidget* row_;
    QWidget* first_;
    std::vector<QWidget*> kept_;
};

QWidget* header(const Model& model) {
    const auto protocol = [&model] {
        return model.stats->proto.value_or(ZVConnStatsRows::dash + QString(" protocol"));
    };
    QWidget* node = chip(value(model, "node"));
    QWidget* proto = chip(protocol);
    QWidget* path = chip(value(model, "path"));
    View* head = box(row({.spacing = 10, .padding = pad(14, 0)},
                         {dot(model, 9), status(model, 13), node, proto, path, stretch(), lock(model)}));
    new FirstChipGivesWay(head, node, {proto, path});
    return sized(-1, 38, head);
}

QLayout* section(const QString& title, QLayout* content) {
    auto* heading = new Label(title.toUpper(), ZVFont::tick.tracked(0.8), D1::head);
    return column({},
                  {horizontalRule(D1::line), column({.spacing = 6, .padding = kSectionPadding}, {heading, content})});
}

QWidget* button(const QString& title, const QString& symbol, const QString& spokenName, Action action) {
    auto* view = new PlateButton(title, {.plate = {7, D1::well}, .ink = D1::text, .symbol = symbol}, std::move(action));
    view->setAccessibleName(spokenName);
    return view;
}

QLayout* footer(const Model& model, const std::function<void(const QString&)>& onCopy, const Action& onToggle) {
    auto* versions = new Label(value(model, "versions"), ZVFont::caption.numbers(), D1::head);
    const auto copy = [&model, onCopy] { callHost(onCopy, model.copyText()); };
    return column({}, {horizontalRule(D1::line), row({.spacing = 8, .padding = kSectionPadding},
                                                     {grow(versions->elideAt(Qt::ElideMiddle)),
                                                      button("Copy", "doc.on.doc", "Copy all stats", copy),
                                                      button("Compact", {}, "Compact view", onToggle)})});
}

QWidget* sections(const Model& model) {
    using namespace stats_sections;
    return box(
        column({}, {section("Network", network(model, false)), section("Buffer health", buffer(model)),
                    section("Audio", audio(model)), section("Video", video(model)), section("Events", events(model))}));
}

/// On a screen lower than the whole, the sections scroll and the header and the footer stay, the buttons in view and
/// the chips as wide as the panel.
QWidget* fullLayout(const Model& model, QWidget* scroller, const std::function<void(const QString&)>& onCopy,
                    const Action& onToggle) {
    return box(column({}, {header(model), scroller, footer(model, onCopy, onToggle)}));
}

QWidget* compactLayout(const Model& model, const Action& onToggle) {
    auto* expand = new Button(
        Plate{}, row({}, {new SymbolView("arrow.up.left.and.arrow.down.right", Font{12}, D1::key)}), onToggle);
    expand->setAccessibleName("Expand");
    View* head = box(row({.spacing = 8},
                         {dot(model, 8), status(model, 12),
                          chip([&model] { return ZVConnStatsView::compactChip(model.stats()); }), stretch(), expand}));
    return box(column({.spacing = 4, .padding = {12, 0, 12, 10}},
                      {sized(-1, 34, head), stats_sections::network(model, true)}));
}

} // namespace

ZVConnStatsView::ZVConnStatsView(const ZVConnStatsModel& model, const std::function<void(const QString&)>& onCopy,
                                 const Action& onToggle, QWidget* parent)
    : View(parent),
      model_(model),
      sections_(sections(model)),
      scroller_(scrolling(sections_)),
      compact_(compactLayout(model, onToggle)) {
    // The sections keep the panel's width while they scroll: the bar lies over their right inset, and no row is cut
    // for it.
    sections_->setMinimumWidth(fullWidth);
    full_ = fullLayout(model, scroller_, onCopy, onToggle);
    setLayout(
        column({}, {shownWhen([&model] { return !model.compact(); }, full_), shownWhen(model.compact, compact_)}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(ZVConnStatsMenu::title);
}

QString ZVConnStatsView::compactChip(const ZVConnStats& stats) {
    QStringList parts;
    if (stats.node) parts << *stats.node;
    if (stats.proto) parts << stats.proto->section(" · ", 0, 0);
    return parts.isEmpty() ? ZVConnStatsRows::dash : parts.join(" · ");
}

QSize ZVConnStatsView::sizeHint() const {
    if (model_.compact.peek()) return {compactWidth, compact_->sizeHint().height()};
    return {fullWidth, full_->sizeHint().height() - scroller_->sizeHint().height() + sections_->sizeHint().height()};
}

QSize ZVConnStatsView::minimumSizeHint() const {
    if (model_.compact.peek()) return sizeHint();
    return {fullWidth, full_->minimumSizeHint().height()};
}

} // namespace zv
