#pragma once

// Choosing one of a few values from a row of titles. A click always writes, also on the chosen segment.

#include "ui/kit/design/layout.h"

#include <stdexcept>
#include <vector>

namespace zv {

/// One choice of a segmented control or a pop-up.
template <typename Value>
struct Choice {
    Value value;
    LiveText title;
};

/// The track and the buttons of both kinds of segmented control.
class SegmentRow : public Panel {
protected:
    enum class Look { basic, mixer };

    SegmentRow(Look look, QWidget* parent);

    template <typename Value>
    void addChoices(const std::vector<Choice<Value>>& choices, const Binding<Value>& selection) {
        for (const Choice<Value>& choice : choices) {
            addSegment(
                choice.title, [selection, value = choice.value] { return selection.get() == value; },
                [selection, value = choice.value] { selection.set(value); });
        }
    }

private:
    void addSegment(LiveText title, Live<bool> selected, Action choose);

    Look look_;
};

/// Two or three choices on a field-coloured track.
template <std::equality_comparable Value>
class ZVSegmented : public SegmentRow {
public:
    ZVSegmented(LiveText label, const std::vector<Choice<Value>>& options, const Binding<Value>& selection,
                QWidget* parent = nullptr)
        : SegmentRow(Look::basic, parent) {
        if (options.size() < 2 || options.size() > 3)
            throw std::invalid_argument("a segmented control takes two or three options");
        followName(std::move(label));
        addChoices(options, selection);
    }
};

/// The mixer's compact chooser for a handful of modes.
template <std::equality_comparable Value>
class ZVModeSegment : public SegmentRow {
public:
    ZVModeSegment(const Binding<Value>& selection, const std::vector<Choice<Value>>& items, QWidget* parent = nullptr)
        : SegmentRow(Look::mixer, parent) {
        addChoices(items, selection);
    }
};

} // namespace zv
