#pragma once

// Choosing one of several values. A choice goes to the host, also when it is the current one, and shows
// only once the host has taken it.

#include "ui/kit/design/button.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/settings/settings_metrics.h"

#include <utility>
#include <vector>

namespace zv {

/// The part of a pop-up that does not depend on the type of its values.
class SettingsPopupButton : public Button {
public:
    [[nodiscard]] Accessibility accessibility() override;

protected:
    using Commands = std::vector<std::pair<QString, Action>>;

    SettingsPopupButton(LiveText label, const LiveText& value, const Live<bool>& warn,
                        std::function<Commands()> commands, QWidget* parent);

private:
    LiveText value_;
};

/// A pop-up menu. It lists the options as they are when it opens; later changes leave the open menu alone.
template <typename Value>
class ZVSettingsPopup : public SettingsPopupButton {
public:
    using Entries = std::vector<std::pair<Value, QString>>;

    struct Options {
        LiveText label;
        LiveText value; ///< What the closed control shows.
        Live<Entries> options;
        std::function<void(Value)> pick;
        int width = ZVSettingsMetrics::popupWide;
        Live<bool> enabled = true;
        Live<bool> warn = false;
    };

    explicit ZVSettingsPopup(const Options& options, QWidget* parent = nullptr)
        : SettingsPopupButton(
              options.label, options.value, options.warn, [options] { return commandsOf(options); }, parent) {
        setFixedWidth(options.width);
        enabledWhen(options.enabled, this);
    }

private:
    static Commands commandsOf(const Options& options) {
        Commands commands;
        for (const auto& [value, title] : options.options()) {
            commands.emplace_back(title, [pick = options.pick, value] { callHost(pick, value); });
        }
        return commands;
    }
};

/// One value of a segment or a radio list.
template <typename Value>
struct SettingsChoice {
    Value value;
    LiveText title;
    LiveText subtitle = {}; ///< Only a radio list shows it.
};

/// A choice as its control sees it, whatever the type of its value.
struct BoundChoice {
    LiveText title;
    LiveText subtitle;
    Live<bool> selected;
    Action choose;
};

template <typename Value>
std::vector<BoundChoice> bindChoices(const Binding<Value>& selection, const std::vector<SettingsChoice<Value>>& items) {
    std::vector<BoundChoice> bound;
    bound.reserve(items.size());
    for (const auto& [value, title, subtitle] : items) {
        bound.push_back({title, subtitle, [selection, value] { return selection.get() == value; },
                         [selection, value] { callHost(selection.set, value); }});
    }
    return bound;
}

/// A few titles side by side.
class ZVSettingsSegment : public Panel {
public:
    template <typename Value>
    ZVSettingsSegment(LiveText label, const Binding<Value>& selection, const std::vector<SettingsChoice<Value>>& items)
        : ZVSettingsSegment(std::move(label), bindChoices(selection, items)) {}

private:
    ZVSettingsSegment(LiveText label, const std::vector<BoundChoice>& choices);
};

/// Radio rows, each with a title and a subtitle.
class ZVSettingsRadioList : public View {
public:
    template <typename Value>
    ZVSettingsRadioList(LiveText label, const Binding<Value>& selection,
                        const std::vector<SettingsChoice<Value>>& items)
        : ZVSettingsRadioList(std::move(label), bindChoices(selection, items)) {}

private:
    ZVSettingsRadioList(LiveText label, const std::vector<BoundChoice>& choices);
};

} // namespace zv
