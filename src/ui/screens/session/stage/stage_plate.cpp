#include "ui/screens/session/stage/stage_plate.h"

#include "session/model/session_model.h"
#include "ui/kit/controls/cards.h"
#include "ui/kit/design/label.h"
#include "ui/screens/session/artist_layout.h"
#include "ui/screens/texts/theme.h"

namespace zv {
namespace {

constexpr int kPlateHeight = 32;
constexpr int kTagHeight = 30;
constexpr double kTalkFadeSeconds = 0.25;
constexpr Plate kRecordingPlate{kCapsule, Theme::red.opacity(0.18), Theme::red.opacity(0.55)};
constexpr Plate kNeutralPlate{kCapsule, ArtistInk::plate.opacity(0.78), ZVVantrell::lineStrong};

} // namespace

StagePlate::StagePlate(const Live<Content>& content, QWidget* parent)
    : Panel([content] { return content().kind == Content::Kind::recording ? kRecordingPlate : kNeutralPlate; }, nullptr,
            parent) {
    const auto recording = [content] { return content().kind == Content::Kind::recording; };
    const auto saved = [content] { return content().kind == Content::Kind::saved; };
    const auto text = [content] { return content().text; };
    auto* dot = new ZVDot([=] { return recording() ? Theme::red : content().dot; });
    auto* check = new Label("✓", Theme::fontBody, ZVVantrell::ok);
    auto* label = new Label(text, Theme::fontBody, [=] { return recording() ? ArtistInk::recText : ZVVantrell::text; });
    setLayout(row({.spacing = 8, .padding = pad(16, 0)},
                  {shownWhen([saved] { return !saved(); }, dot), shownWhen(saved, check->fixed()), label->fixed()}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(kPlateHeight);
    setKeepsPainting(true);
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName(text);
}

ProducerTag::ProducerTag(const SessionModel& model, const SessionTexts& t, QWidget* parent)
    : Panel(Plate{kCapsule, ArtistInk::plate.opacity(0.72)}, nullptr, parent),
      talking_(this, [&model] { return model.producerTalkDot(); }, kTalkFadeSeconds) {
    const auto text = [&model, t] { return caption(model, t); };
    auto* dot = new ZVDot([this] { return ZVVantrell::quiet.mixed(ZVVantrell::ok, talking_()); });
    setLayout(row({.spacing = 8, .padding = pad(12, 0)}, {dot, new Label(text, Theme::fontBody, ZVVantrell::text)}));
    setFixedHeight(kTagHeight);
    setKeepsPainting(true);
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName(text);
}

QString ProducerTag::caption(const SessionModel& model, const L10n& t) {
    return model.stage() == StageContent::project ? t(K::share) : producerNameOrRole(t);
}

} // namespace zv
