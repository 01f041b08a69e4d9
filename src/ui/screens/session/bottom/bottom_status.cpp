#include "ui/screens/session/bottom/bottom_status.h"

#include "session/model/session_model.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/redraw.h"

namespace zv {
namespace {

constexpr Font kStateFont{15};
constexpr int kRowSpacing = 12;

QString withFirstName(const L10n& t, K key) {
    return t.named(BottomStatus::firstName(t))(key);
}

/// What the line can say of the producer hearing the microphone.
enum class Heard { no, unsaid, yes };

Heard heard(const SessionModel& model) {
    // A closed microphone is not heard; nor is an open one with no engine, as after a start that failed or one that a
    // full disk refused, nor while the card has stopped, as when the only one is pulled out: the engine stays linked,
    // but takes nothing from it. Nor while the engine has no microphone, as when a recording input of its own is
    // pulled out and the output card runs on alone.
    const auto troubled = [&model](Trouble trouble) { return model.troubles->contains(trouble); };
    if (!model.flag(ParamKey::mic) || model.roomNeededGB() || model.audioStopped() || troubled(Trouble::ioStalled) ||
        troubled(Trouble::noMic))
        return Heard::no;
    // Nothing is said before the producer's side is there, nor while it is lost, nor while the stage names why the
    // session is dropping (no internet, no server, the producer gone from the room): the engine's link stays up until
    // the producer says goodbye, and nothing reaches the producer in such a drop either.
    if (model.peerLost() || !model.producerHere()) return Heard::unsaid;
    if (const std::optional<ZVDropInfo>& drop = model.drop(); drop && drop->reason) return Heard::unsaid;
    // A producer who has not left is not heard while no link carries the microphone to them, as when a direct
    // session's producer's side froze and the header says that it is connecting again.
    return model.linked() || model.talkUp() ? Heard::yes : Heard::no;
}

} // namespace

TalkButton::TalkButton(SessionModel& model, const SessionTexts& t, QWidget* parent)
    : PillButton(t.live(K::talk_hold), {}, {[&model] { return model.talkHeld(); }}, parent), model_(model) {
    enabledWhen([&model] { return model.talkButtonEnabled(); }, this);
}

TalkButton::~TalkButton() {
    if (held_) model_.talkEnded();
}

void TalkButton::pressBegan() {
    held_ = true;
    model_.talkBegan();
}

void TalkButton::pressEnded(bool) {
    held_ = false;
    model_.talkEnded();
}

BottomStatus::BottomStatus(SessionModel& model, const SessionTexts& t, Live<int> width, Live<bool> over,
                           QWidget* parent)
    : View(parent) {
    const auto open = [&model] { return model.flag(ParamKey::mic); };
    const auto sentence = [&model, t] {
        ZVRedraw::hit("right");
        return state(model, t);
    };
    auto* line = new WrappingText(
        sentence, kStateFont, [&model] { return heard(model) == Heard::no ? ZVVantrell::amber : ZVVantrell::text; });
    // A sentence a little wider than its line ends on a short one: the last word of "… while you hold Talk" stood
    // alone under it.
    line->evenLines();
    auto* hint =
        new WrappingText([t] { return withFirstName(t, K::mic_hint_off); }, ZVFont::small, ZVVantrell::textDim);
    // So does the hint under it on a line at its least width: the "услышит" of "Нажмите на микрофон, и Анна услышит".
    hint->evenLines();
    auto* talk = shownWhen([&model] { return model.talkButtonVisible(); }, new TalkButton(model, t));
    shownWhen([&model, open] { return !open() && !model.talkButtonVisible(); }, hint);

    QBoxLayout* stack = column({.spacing = 4}, {stretch(), line->aligned(Qt::AlignRight), aligned(talk, Qt::AlignRight),
                                                hint->aligned(Qt::AlignRight), stretch()});
    setLayout(stack);
    observe(this, [this, width = std::move(width)] { setFixedWidth(width()); });

    // Over the faders the status has a row of its own, whose height holds the talk button: the text is cut to one
    // line and stands beside the button, or over the hint, cut too, at the trailing edge. Whatever is cut is then a
    // hover away.
    const auto cut = [over](LiveText text) { return [over, text = std::move(text)] { return over() ? text() : ""; }; };
    line->followHelp(cut([&model, t] { return state(model, t); }));
    hint->followHelp(cut([t] { return withFirstName(t, K::mic_hint_off); }));
    std::vector<Qt::Alignment> stacked;
    stacked.reserve(stack->count());
    for (int index = 0; index < stack->count(); ++index) stacked.push_back(stack->itemAt(index)->alignment());
    observe(this, [&model, stack, line, hint, stacked, over] {
        const bool inRow = over() && model.talkButtonVisible();
        stack->setDirection(inRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        stack->setSpacing(inRow ? kRowSpacing : 4);
        line->limitLines(over() ? 1 : 0);
        hint->limitLines(over() ? 1 : 0);
        for (int index = 0; index < stack->count(); ++index) {
            QLayoutItem* item = stack->itemAt(index);
            if (QWidget* widget = item->widget())
                stack->setAlignment(widget, inRow ? Qt::AlignVCenter : stacked[index]);
        }
        // In the row the text takes what the button leaves; in the stack the two ends centre it.
        stack->setStretch(0, inRow ? 0 : 1);
        stack->setStretch(1, inRow ? 1 : 0);
        stack->setStretch(stack->count() - 1, inRow ? 0 : 1);
    });
}

QString BottomStatus::state(const SessionModel& model, const L10n& t) {
    switch (heard(model)) {
    case Heard::no: return withFirstName(t, K::mic_state_off);
    case Heard::unsaid: return {};
    case Heard::yes: break;
    }
    return withFirstName(t, model.choice(ParamKey::hear) == HearMode::ptt ? K::mic_state_ptt : K::mic_state_on);
}

int BottomStatus::textWidth(const QString& text) {
    return kStateFont.width(text);
}

QString BottomStatus::firstName(const L10n& t) {
    return t.producerName.simplified().section(' ', 0, 0);
}

} // namespace zv
