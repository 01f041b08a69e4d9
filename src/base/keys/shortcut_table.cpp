#include "base/keys/shortcut_table.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

std::optional<ZVKeyCombo> normalized(std::optional<ZVKeyCombo> combo) {
    return combo ? std::optional(combo->normalized()) : std::nullopt;
}

} // namespace

ZVShortcutTable::ZVShortcutTable(std::vector<ZVShortcutAction> actions, KeyBindings overrides)
    : actions_(std::move(actions)), overrides_(std::move(overrides)) {
    std::erase_if(overrides_, [this](const auto& entry) {
        const auto target = changeableAction(entry.first);
        return !target || entry.second.key == target->defaultKey;
    });
}

std::optional<ZVShortcutAction> ZVShortcutTable::action(const QString& id) const {
    const auto found = std::ranges::find(actions_, id, &ZVShortcutAction::id);
    return found == actions_.end() ? std::nullopt : std::optional(*found);
}

std::optional<ZVKeyCombo> ZVShortcutTable::key(const QString& id) const {
    if (const auto binding = overrides_.find(id); binding != overrides_.end()) return binding->second.key;
    const auto target = action(id);
    return target ? target->defaultKey : std::nullopt;
}

std::optional<ZVShortcutOwner> ZVShortcutTable::owner(ZVKeyCombo combo, const QString& except) const {
    if (combo.isSystem()) return ZVShortcutOwner::system();
    for (const ZVShortcutAction& candidate : actions_) {
        if (candidate.id != except && holds(candidate, combo)) return ZVShortcutOwner::action(candidate.id);
    }
    return std::nullopt;
}

std::optional<ZVShortcutAction> ZVShortcutTable::match(ZVKeyCombo combo, std::optional<ZVShortcutScope> scope) const {
    for (const ZVShortcutAction& candidate : actions_) {
        if ((!scope || candidate.scope == scope) && holds(candidate, combo)) return candidate;
    }
    return std::nullopt;
}

ZVShortcutTable ZVShortcutTable::yielding(const QString& id) const {
    ZVShortcutTable result = *this;
    const auto current = key(id);
    if (isDefault(id) && current && owner(*current, id)) result.overrides_[id] = ZVKeyBinding{};
    return result;
}

bool ZVShortcutTable::canReplace(const ZVShortcutOwner& holder) const {
    return holder.actionId && changeableAction(*holder.actionId);
}

std::optional<ZVShortcutOwner> ZVShortcutTable::assign(const QString& id, std::optional<ZVKeyCombo> combo) {
    const auto target = changeableAction(id);
    if (!target) return std::nullopt;
    auto holder = combo ? owner(*combo, id) : std::nullopt;
    if (!holder) store(*target, combo);
    return holder;
}

void ZVShortcutTable::replace(const QString& id, ZVKeyCombo combo) {
    const auto target = changeableAction(id);
    if (!target) return;
    if (const auto holder = owner(combo, id)) {
        if (!canReplace(*holder)) return;
        store(*action(*holder->actionId), std::nullopt);
    }
    store(*target, combo);
}

std::optional<ZVShortcutOwner> ZVShortcutTable::reset(const QString& id) {
    const auto target = action(id);
    return target ? assign(id, target->defaultKey) : std::nullopt;
}

bool ZVShortcutTable::matches(const QString& id, const QString& title, const QString& query) const {
    const QString wanted = query.trimmed();
    if (wanted.isEmpty() || title.contains(wanted, Qt::CaseInsensitive)) return true;
    const auto combo = key(id);
    return combo && combo->display().compare(wanted, Qt::CaseInsensitive) == 0;
}

std::optional<ZVShortcutAction> ZVShortcutTable::changeableAction(const QString& id) const {
    auto target = action(id);
    return target && !target->locked ? target : std::nullopt;
}

bool ZVShortcutTable::holds(const ZVShortcutAction& candidate, ZVKeyCombo combo) const {
    return normalized(key(candidate.id)) == combo.normalized();
}

void ZVShortcutTable::store(const ZVShortcutAction& target, std::optional<ZVKeyCombo> combo) {
    if (normalized(combo) == normalized(target.defaultKey)) {
        overrides_.erase(target.id);
    } else {
        overrides_[target.id] = ZVKeyBinding{normalized(combo)};
    }
}

} // namespace zv
