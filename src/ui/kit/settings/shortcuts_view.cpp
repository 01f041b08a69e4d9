#include "ui/kit/settings/shortcuts_view.h"

#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_metrics.h"
#include "ui/kit/settings/settings_text_field.h"
#include "ui/kit/settings/shortcut_rows.h"

#include <QLineEdit>

#include <algorithm>

namespace zv {
namespace {

using Strings = ZVShortcutsStrings;

constexpr int kSpacing = 10;

/// An empty one when `id` has just left the list and its view is about to follow.
template <typename Model>
Model withID(const std::vector<Model>& models, const QString& id) {
    const auto found = std::ranges::find(models, id, &Model::id);
    return found == models.end() ? Model() : *found;
}

} // namespace

ZVShortcutsView::ZVShortcutsView(Options options, QWidget* parent)
    : View(parent), options_(std::move(options)), list_(column({.spacing = kSpacing})) {
    observe(this, [this] { strings_.set(options_.strings()); });
    observe(this, [this] { groups_.set(options_.groups()); });
    setLayout(column({.spacing = kSpacing}, {searchLine(), new ZVSettingsHint(fieldOf(texts(), &Strings::legend)),
                                             options_.header, shortcut_rows::columnHeaders(texts()), list_}));

    observeValue(this, [this] { return outline(); }, [this](const Outline& ids) { showGroups(ids); });
    const auto conflictRow = [conflict = options_.conflict] {
        return conflict() ? std::optional(conflict()->row) : std::nullopt;
    };
    observeChange(this, conflictRow, [this](const auto&) { placeBanner(); });
}

int ZVShortcutsView::worksWidth(const ZVShortcutsStrings& strings) {
    return shortcut_rows::worksWidth(strings);
}

Live<ZVShortcutsStrings> ZVShortcutsView::texts() const {
    return [this] { return strings_.get(); };
}

QLayout* ZVShortcutsView::searchLine() {
    const LiveText prompt = fieldOf(texts(), &Strings::search);
    auto* glass = new SymbolView("magnifyingglass", ZVFont::small, ZVVantrell::textDim);
    auto* field = new Panel(Plate{7, ZVSettingsColor::field, ZVSettingsColor::controlLine},
                            row({.spacing = 6, .padding = pad(10, 0)},
                                {glass, grow(boundLineEdit(prompt, options_.search, prompt, ZVVantrell::textDim))}));
    View* resetAll = shortcut_rows::button(fieldOf(texts(), &Strings::resetAll), false, options_.resetAll);
    return row({.spacing = 12}, {grow(sized(-1, ZVSettingsMetrics::controlHeight, field)),
                                 enabledWhen(std::not_fn(options_.allDefault), resetAll)});
}

ZVShortcutsView::Outline ZVShortcutsView::outline() const {
    Outline ids;
    for (const ZVShortcutGroupModel& group : groups_.get()) {
        QStringList rowIDs;
        for (const ZVShortcutRowModel& action : group.rows) rowIDs << action.id;
        ids.emplace_back(group.id, rowIDs);
    }
    return ids;
}

ZVShortcutRowModel ZVShortcutsView::rowWith(const QString& groupID, const QString& rowID) const {
    const auto group = std::ranges::find(groups_.get(), groupID, &ZVShortcutGroupModel::id);
    return group == groups_->end() ? ZVShortcutRowModel() : withID(group->rows, rowID);
}

void ZVShortcutsView::showGroups(const Outline& outline) {
    rows_.clear();
    std::vector<QWidget*> widgets;
    for (const auto& [groupID, rowIDs] : outline) {
        auto* title = new Label([this, groupID] { return withID(groups_.get(), groupID).title; }, ZVFont::bodyStrong,
                                ZVVantrell::text);
        title->setAccessibility({.role = QAccessible::Heading});
        widgets.push_back(title);
        widgets.push_back(groupCard(groupID, rowIDs));
    }
    replaceWidgets(list_, widgets);
    placeBanner();
}

QWidget* ZVShortcutsView::groupCard(const QString& groupID, const QStringList& rowIDs) {
    std::vector<LayoutItem> items;
    for (const QString& rowID : rowIDs) {
        if (!items.empty()) {
            items.emplace_back(
                row({.padding = pad(shortcut_rows::kInset, 0)}, {horizontalRule(ZVSettingsColor::cardLine)}));
        }
        rows_[rowID] = shortcut_rows::actionRow(
            texts(), [this, groupID, rowID] { return rowWith(groupID, rowID); },
            [this, rowID] { return options_.recording() == rowID; },
            {.record = [this, rowID] { callHost(options_.record, rowID); },
             .reset = [this, rowID] { callHost(options_.reset, rowID); }});
        items.emplace_back(rows_[rowID]);
    }
    return new Panel(kSettingsCardPlate, column({}, items));
}

void ZVShortcutsView::placeBanner() {
    delete banner_;
    const std::optional<ZVShortcutConflict> conflict = options_.conflict();
    if (!conflict || !rows_.contains(conflict->row)) return;

    banner_ = shortcut_rows::banner(
        texts(), [this] { return options_.conflict().value_or(ZVShortcutConflict()); }, options_.cancel,
        options_.replace);
    QWidget* edited = rows_[conflict->row];
    auto* card = static_cast<QBoxLayout*>(edited->parentWidget()->layout());
    card->insertWidget(card->indexOf(edited) + 1, banner_);
}

} // namespace zv
