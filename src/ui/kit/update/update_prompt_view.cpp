#include "ui/kit/update/update_prompt_view.h"

#include "ui/kit/controls/buttons.h"
#include "ui/kit/design/brand.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/wait_indicator.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

namespace zv {
namespace {

constexpr int kTextWidth = 360;
constexpr int kMarkHeight = 40;
constexpr int kBarHeight = 6;
constexpr int kNotesHeight = 132;

} // namespace

UpdatePromptView::UpdatePromptView(QWidget* parent) : View(parent) {
    auto* title = sized(kTextWidth, -1, new WrappingText([this] { return prompt->title(); }, ZVFont::title));
    auto* detail =
        sized(kTextWidth, -1, new WrappingText([this] { return prompt->detail(); }, ZVFont::body, ZVColor::textDim));
    auto* texts =
        column({.spacing = ZVSpace::s},
               {title, shownWhen([this] { return !prompt->detail().isEmpty(); }, detail), makeNotes(), makeProgress()});
    auto* buttons = row({.spacing = ZVSpace::s},
                        {stretch(), makeButton(&UpdatePrompt::secondary), makeButton(&UpdatePrompt::primary)});
    auto* content =
        column({.spacing = ZVSpace::l, .padding = pad(ZVSpace::xl)},
               {row({.spacing = ZVSpace::l}, {aligned(new ZVBrandMark(kMarkHeight), Qt::AlignTop), texts}), buttons});
    content->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(content);
    followName([this] { return prompt->title(); });
}

QWidget* UpdatePromptView::makeProgress() {
    auto* bar = new Canvas({kTextWidth, kBarHeight}, [this](QPainter& painter, QRectF track) {
        fillShape(painter, {track, kCapsule}, ZVColor::track);
        track.setWidth(track.width() * fraction->value_or(0));
        fillShape(painter, {track, kCapsule}, ZVColor::copper);
    });
    bar->follow([this] { return fraction(); });
    auto* spinner = new ZVWaitIndicator(ControlSize::small);
    auto* either = row({.padding = pad(0, ZVSpace::xs)},
                       {shownWhen([this] { return fraction->has_value(); }, bar),
                        shownWhen([this] { return !fraction->has_value(); }, spinner), stretch()});
    return shownWhen([this] { return prompt->working; }, box(either));
}

QWidget* UpdatePromptView::makeNotes() {
    auto* text =
        box(column({.padding = pad(ZVSpace::m, ZVSpace::s)}, {new WrappingText(notes, ZVFont::small), stretch()}));
    auto* panel = new Panel(Plate{.radius = ZVSpace::s, .fill = ZVColor::surface, .border = ZVColor::stroke},
                            column({.padding = pad(2)}, {scrolling(text)}));
    return shownWhen([this] { return !notes->isEmpty(); }, sized(kTextWidth, kNotesHeight, panel));
}

QWidget* UpdatePromptView::makeButton(ChoiceSlot slot) {
    const auto title = [this, slot] { return prompt().*slot ? (prompt().*slot)->title() : QString(); };
    const auto press = [this, slot] {
        if (const auto choice = prompt().*slot) answer(choice->action);
    };
    auto* button = new ZVCapsuleButton(title, press, {.selected = slot == &UpdatePrompt::primary});
    return shownWhen([this, slot] { return (prompt().*slot).has_value(); }, button);
}

void UpdatePromptView::answer(const Action& action) {
    callHost(onAnswered);
    callHost(action);
}

void UpdatePromptView::paint(QPainter& painter) {
    painter.fillRect(rect(), ZVColor::bg);
}

void UpdatePromptView::keyPressEvent(QKeyEvent* event) {
    const UpdatePrompt shown = prompt();
    if (event->key() == Qt::Key_Escape) {
        answer(shown.close);
    } else if (shown.primary && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        answer(shown.primary->action);
    } else {
        View::keyPressEvent(event);
    }
}

void UpdatePromptView::closeEvent(QCloseEvent*) {
    const Action close = prompt->close;
    answer(close);
}

} // namespace zv
