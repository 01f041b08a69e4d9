#include "ui/kit/controls/talk_buttons.h"

#include "ui/kit/design/mic_glyph.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kGlowBlur = 11;
constexpr QSizeF kGlyphSize(26, 26);
constexpr double kBadgeSide = 22;

} // namespace

const ZVTalkLook& lookOf(ZVTalkState state) {
    return *std::ranges::find(kTalkLooks, state, &ZVTalkLook::state);
}

std::optional<ZVTalkState> talkStateNamed(std::string_view rawValue) {
    const auto* look = std::ranges::find(kTalkLooks, rawValue, &ZVTalkLook::rawValue);
    return look == kTalkLooks.end() ? std::nullopt : std::optional(look->state);
}

ZVTalkButton::ZVTalkButton(Live<ZVTalkState> state, LiveText label, Action action, QWidget* parent)
    : Button(std::move(action), parent), state_(std::move(state)) {
    setFixedSize(ZVSize::talkButton, ZVSize::talkButton);
    followName(std::move(label));
    follow(state_);
}

void ZVTalkButton::paint(QPainter& painter) {
    const ZVTalkLook& look = lookOf(state_());
    strokeBorder(painter, focusShape(), look.ring, ZVSize::talkRing);
    fillShape(painter, focusShape().inset(ZVSize::talkRing + ZVSize::talkRingGap), pressedFill(look.center));
    paintIcon(painter, bounds().center(), look.icon, look.ink);
}

ZVTalkMicButton::ZVTalkMicButton(Live<bool> open, Live<bool> latched, LiveText label, Action onPress, Action onRelease,
                                 QWidget* parent)
    : HoldButton(parent), open_(std::move(open)), latched_(std::move(latched)) {
    setFixedSize(size, size);
    setOverflow(glowReach(kGlowBlur));
    connect(this, &HoldButton::pressed, [onPress = std::move(onPress)] { callHost(onPress); });
    connect(this, &HoldButton::released, [onRelease = std::move(onRelease)] { callHost(onRelease); });
    followName(std::move(label));
    follow(open_, latched_);
}

Accessibility ZVTalkMicButton::accessibility() {
    Accessibility facts = HoldButton::accessibility();
    facts.selected = open_();
    return facts;
}

void ZVTalkMicButton::paint(QPainter& painter) {
    using namespace ZVVantrell;
    const Shape disc = focusShape();
    if (open_()) {
        paintGlow(painter, disc, copper.opacity(0.35), kGlowBlur);
        fillShape(painter, disc.inset(-halo), copper.opacity(0.22));
        fillShape(painter, disc, copper);
    } else {
        paintPlate(painter, disc.rect, {.radius = kCapsule, .fill = card, .border = selection, .borderWidth = 2});
    }
    strokeLine(painter, ZVMicGlyph().path(centeredRect(bounds().center(), kGlyphSize)), open_() ? onCopper : copper,
               1.8);
    if (latched_()) paintLatchBadge(painter, {size - kBadgeSide, 0, kBadgeSide, kBadgeSide});
}

} // namespace zv
