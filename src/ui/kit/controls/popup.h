#pragma once

#include "ui/kit/controls/segments.h"
#include "ui/kit/design/button.h"

#include <vector>

namespace zv {

/// The field and the menu of a `ZVPopup`, whatever the type of its values.
class PopupField : public Button {
    Q_OBJECT

public:
    [[nodiscard]] Accessibility accessibility() override;

protected:
    struct Item {
        QString title;
        Action choose;
    };

    PopupField(LiveText value, std::function<std::vector<Item>()> items, Live<bool> enabled, int width,
               QWidget* parent);

    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override { return {bounds(), ZVRadius::capsule}; }

private:
    LiveText value_;
};

/// A field that shows `value` and opens a menu of `options`. It keeps no selection: it only calls `pick`.
template <typename Value>
class ZVPopup : public PopupField {
public:
    using Options = std::vector<Choice<Value>>;

    ZVPopup(LiveText value, Live<Options> options, Live<bool> enabled, int width, std::function<void(Value)> pick,
            QWidget* parent = nullptr)
        : PopupField(
              std::move(value), [options, pick] { return itemsOf(options(), pick); }, std::move(enabled), width,
              parent) {}

private:
    static std::vector<Item> itemsOf(const Options& options, const std::function<void(Value)>& pick) {
        std::vector<Item> items;
        for (const Choice<Value>& option : options)
            items.push_back({option.title(), [pick, value = option.value] { pick(value); }});
        return items;
    }
};

} // namespace zv
