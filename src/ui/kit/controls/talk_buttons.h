#pragma once

// The round microphone buttons. What a click or a press means is for the host to decide.

#include "ui/kit/design/button.h"
#include "ui/kit/design/icons.h"

#include <array>
#include <string_view>

namespace zv {

enum class ZVTalkState { normal, copper, muted, pressed };

struct ZVTalkLook {
    ZVTalkState state;
    std::string_view rawValue;
    ZVRGB ring;
    ZVRGB center;
    ZVIcon icon;
    ZVRGB ink;
};

inline constexpr std::array<ZVTalkLook, 4> kTalkLooks{{
    {ZVTalkState::normal, "normal", ZVPalette::text.opacity(0.28), ZVColor::field, ZVIcon::mic, ZVColor::text},
    {ZVTalkState::copper, "copper", ZVColor::copper, ZVColor::field, ZVIcon::mic, ZVColor::text},
    {ZVTalkState::muted, "muted", ZVColor::amber, ZVColor::field, ZVIcon::micOff, ZVColor::amber},
    {ZVTalkState::pressed, "pressed", ZVColor::copper, ZVColor::selection, ZVIcon::mic, ZVColor::text},
}};

[[nodiscard]] const ZVTalkLook& lookOf(ZVTalkState state);
[[nodiscard]] std::optional<ZVTalkState> talkStateNamed(std::string_view rawValue);

/// The large talk button: an ordinary push button in one of four looks.
class ZVTalkButton : public Button {
    Q_OBJECT

public:
    ZVTalkButton(Live<ZVTalkState> state, LiveText label, Action action, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override { return {bounds(), kCapsule}; }
    [[nodiscard]] Shape hitShape() const override { return focusShape(); }

private:
    Live<ZVTalkState> state_;
};

/// Push to talk: glows while talk is `open`, and wears a lock while it is `latched`.
class ZVTalkMicButton : public HoldButton {
    Q_OBJECT

public:
    static constexpr int size = 64;
    static constexpr int halo = 6;

    ZVTalkMicButton(Live<bool> open, Live<bool> latched, LiveText label, Action onPress, Action onRelease,
                    QWidget* parent = nullptr);

    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override { return {bounds(), kCapsule}; }
    [[nodiscard]] Shape hitShape() const override { return focusShape(); }

private:
    Live<bool> open_;
    Live<bool> latched_;
};

} // namespace zv
