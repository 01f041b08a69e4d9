#include "ui/kit/settings/updates_card.h"

#include "ui/kit/design/wait_indicator.h"
#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/settings_choices.h"

namespace zv {
namespace {

using Strings = ZVUpdatesStrings;
using Texts = Live<Strings>;

QWidget* channelRow(const ZVUpdatesState& state, const Texts& texts) {
    const Binding<bool> beta{[&state] { return state.beta(); }, [&state](bool on) { callHost(state.setBeta, on); }};
    const LiveText label = fieldOf(texts, &Strings::channel);
    return new ZVSettingsRow(
        label, {new ZVSettingsSegment(
                   label, beta, {{false, fieldOf(texts, &Strings::stable)}, {true, fieldOf(texts, &Strings::beta)}})});
}

QWidget* automaticRow(const ZVUpdatesState& state, const Texts& texts) {
    const Binding<bool> checks{[&state] { return state.autoCheck(); },
                               [&state](bool on) { callHost(state.setAutoCheck, on); }};
    const Binding<bool> installs{[&state] { return state.autoCheck() && state.autoInstall(); },
                                 [&state](bool on) { callHost(state.setAutoInstall, on); }};
    // The padding puts the first box on the label's line.
    QLayout* boxes = column({.spacing = 8, .padding = {0, 6, 0, 0}},
                            {new ZVSettingsCheck(fieldOf(texts, &Strings::check), checks),
                             new ZVSettingsCheck(fieldOf(texts, &Strings::install), installs, checks.get)});
    return new ZVSettingsRow(fieldOf(texts, &Strings::automatically), {.alignTop = true}, {boxes});
}

QLayout* checkLine(const ZVUpdatesState& state, const Texts& texts, Clock& clock) {
    const auto checking = [&state] { return state.line->which == ZVUpdatesLine::Case::checking; };
    const auto status = [&state, texts, &clock] {
        return texts().text(state.line(), clock.now(), QTimeZone::systemTimeZone());
    };
    auto* button = new ZVSettingsButton({.title = fieldOf(texts, &Strings::checkNow),
                                         .action = [&state] { callHost(state.checkNow); },
                                         .enabled = [&state] { return state.canCheck(); }});

    const auto statusText = [&status] { return new WrappingText(status, ZVFont::small, ZVSettingsColor::hint); };
    // During a check the button stays in place unseen, so that the line keeps its width, and the spinner lies
    // over it.
    QSizePolicy keepsItsPlace = button->sizePolicy();
    keepsItsPlace.setRetainSizeWhenHidden(true);
    button->setSizePolicy(keepsItsPlace);
    auto* progress =
        shownWhen(checking, box(row({.spacing = 8}, {new ZVWaitIndicator(ControlSize::small), statusText()})));
    QBoxLayout* line = row({.spacing = 12}, {layers({aligned(shownWhen(std::not_fn(checking), button), Qt::AlignLeft),
                                                     aligned(progress, Qt::AlignLeft | Qt::AlignVCenter)}),
                                             grow(shownWhen(std::not_fn(checking), statusText()))});
    // As tall without the button, so that the window keeps still during a check.
    line->addStrut(ZVSettingsMetrics::controlHeight);
    return line;
}

std::vector<LayoutItem> cardContent(const ZVUpdatesState& state, const Texts& texts, Clock& clock) {
    return {
        channelRow(state, texts),
        new ZVSettingsIndented(
            new ZVSettingsHint([&state, texts] { return state.beta() ? texts().hintBeta : texts().hintStable; })),
        automaticRow(state, texts),
        new ZVSettingsIndented(new ZVSettingsHint(fieldOf(texts, &Strings::note))),
        horizontalRule(ZVSettingsColor::cardLine),
        checkLine(state, texts, clock),
    };
}

} // namespace

ZVUpdatesCard::ZVUpdatesCard(const ZVUpdatesState& state, const Texts& strings, Clock& clock, QWidget* parent)
    : ZVSettingsCard({.title = fieldOf(strings, &Strings::title)}, cardContent(state, strings, clock), parent) {}

} // namespace zv
