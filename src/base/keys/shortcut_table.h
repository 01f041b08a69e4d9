#pragma once

#include "base/keys/key_binding.h"
#include "base/keys/key_combo.h"

#include <QString>

#include <optional>
#include <vector>

namespace zv {

enum class ZVShortcutScope { global, app };

/// Something that a shortcut can trigger.
struct ZVShortcutAction {
    QString id;
    QString group;
    ZVShortcutScope scope = ZVShortcutScope::app;
    std::optional<ZVKeyCombo> defaultKey;
    bool locked = false; ///< the user can neither change its key nor take it away

    bool operator==(const ZVShortcutAction&) const = default;
};

/// Who holds a combination: an action, or the system.
struct ZVShortcutOwner {
    std::optional<QString> actionId;

    [[nodiscard]] static ZVShortcutOwner action(const QString& id) { return {id}; }
    [[nodiscard]] static ZVShortcutOwner system() { return {}; }
    [[nodiscard]] bool isSystem() const { return !actionId; }

    bool operator==(const ZVShortcutOwner&) const = default;
};

/// All actions, in their order of priority, with the user's changes. A value: the host builds it from
/// the stored overrides and stores `overrides()` again after a change.
class ZVShortcutTable {
public:
    ZVShortcutTable() = default;

    /// Drops the overrides that name no action or a locked one, or that equal the default.
    explicit ZVShortcutTable(std::vector<ZVShortcutAction> actions, KeyBindings overrides = {});

    [[nodiscard]] const std::vector<ZVShortcutAction>& actions() const { return actions_; }
    [[nodiscard]] const KeyBindings& overrides() const { return overrides_; }

    [[nodiscard]] std::optional<ZVShortcutAction> action(const QString& id) const;

    /// The effective key: the override when there is one, else the default.
    [[nodiscard]] std::optional<ZVKeyCombo> key(const QString& id) const;
    [[nodiscard]] bool isDefault(const QString& id) const { return !overrides_.contains(id); }
    [[nodiscard]] bool isAllDefault() const { return overrides_.empty(); }

    [[nodiscard]] std::optional<ZVShortcutOwner> owner(ZVKeyCombo combo, const QString& except) const;

    /// The first action of the scope (of any, without one) that has this key, locked or not.
    [[nodiscard]] std::optional<ZVShortcutAction> match(ZVKeyCombo combo,
                                                        std::optional<ZVShortcutScope> scope = {}) const;

    /// A copy in which the action has no key if someone else holds its default.
    [[nodiscard]] ZVShortcutTable yielding(const QString& id) const;

    [[nodiscard]] bool canReplace(const ZVShortcutOwner& holder) const;

    /// Gives the action a key, or none. When the key is held, changes nothing and returns its holder.
    std::optional<ZVShortcutOwner> assign(const QString& id, std::optional<ZVKeyCombo> combo);

    /// Takes the key from its holder, where `canReplace` allows that.
    void replace(const QString& id, ZVKeyCombo combo);

    /// Assigns the default key, which someone else may hold by now.
    std::optional<ZVShortcutOwner> reset(const QString& id);
    void resetAll() { overrides_.clear(); }

    /// Whether a search finds the action: by a part of its title, or by the whole text of its key.
    [[nodiscard]] bool matches(const QString& id, const QString& title, const QString& query) const;

    bool operator==(const ZVShortcutTable&) const = default;

private:
    [[nodiscard]] std::optional<ZVShortcutAction> changeableAction(const QString& id) const;
    [[nodiscard]] bool holds(const ZVShortcutAction& candidate, ZVKeyCombo combo) const;
    void store(const ZVShortcutAction& target, std::optional<ZVKeyCombo> combo);

    std::vector<ZVShortcutAction> actions_;
    KeyBindings overrides_;
};

} // namespace zv
