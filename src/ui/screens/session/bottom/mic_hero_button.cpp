#include "ui/screens/session/bottom/mic_hero_button.h"

#include "session/model/session_model.h"
#include "ui/kit/chrome/quick_help.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/mic_hero.h"
#include "ui/kit/meters/redraw.h"
#include "ui/screens/session/meter_hub.h"

namespace zv {
namespace {

constexpr double kFrameSeconds = 1.0 / 60;

QString stateText(const SessionModel& model, const L10n& t) {
    return t(model.flag(ParamKey::mic) ? K::mic_button_on : K::mic_button_off);
}

QString tooltip(const SessionModel& model, const L10n& t) {
    if (model.quickHelp() || model.micHoldNotice()) return {};
    return model.changedByProducer(ParamKey::mic) ? t(K::changed_by) : stateText(model, t);
}

} // namespace

MicHeroButton::MicHeroButton(SessionModel& model, const SessionTexts& t, MeterHub& hub, QWidget* parent)
    : View(parent) {
    observe(this, [this, &model] { followHold(model); });
    const auto release = [&model] {
        model.micPressEnded();
        model.micTap();
    };
    setLayout(layers({new ZVMicHero(&hub.mic, {.label = [&model, t] { return stateText(model, t); },
                                               .muted = [&model] { return !model.flag(ParamKey::mic); },
                                               .holdProgress = hold_,
                                               .onPress = [&model] { model.micPressBegan(); },
                                               .onRelease = release})}));
    setFixedSize(ZVMicRing::box, ZVMicRing::box);
    followHelp([&model, t] {
        ZVRedraw::hit("mic");
        return tooltip(model, t);
    });
    zvQuickHelp(
        this, t.live(K::mic_help_title), [&model, t] { return micHelp(model, t); },
        [&model] { return model.micHoldNotice(); });
}

QString MicHeroButton::micHelp(const SessionModel& model, const L10n& t) {
    if (!model.flag(ParamKey::mic)) return {};
    return t(model.isRecording() || model.micHoldNotice() ? K::mic_help_rec : K::mic_hint_tap);
}

void MicHeroButton::followHold(const SessionModel& model) {
    const auto advance = [this, &model] { hold_ = model.micHoldFraction(model.clock().now()).value_or(0); };
    frames_ = model.micHoldStarted() ? model.clock().every(kFrameSeconds, advance) : Timer();
    advance();
}

} // namespace zv
