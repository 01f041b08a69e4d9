#pragma once

// The settings controls that are pressed. None keeps a value: each shows what its host says, and a `label`
// is only read out, since the visible caption belongs to the row.

#include "ui/kit/design/button.h"

namespace zv {

/// A push button as wide as its title.
class ZVSettingsButton : public Button {
public:
    struct Options {
        LiveText title;
        Action action = {};
        QString symbol = {};       ///< Before the title, unless empty.
        Live<bool> active = false; ///< A copper border.
        Live<bool> enabled = true;
    };

    explicit ZVSettingsButton(const Options& options, QWidget* parent = nullptr);
};

class ZVSettingsSwitch : public Toggle {
public:
    ZVSettingsSwitch(LiveText label, Binding<bool> isOn, Live<bool> enabled = true, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override { return {bounds(), kCapsule}; }
};

/// A check box; with `showsLabel` its label stands beside it and takes clicks too.
class ZVSettingsCheck : public Toggle {
public:
    ZVSettingsCheck(const LiveText& label, Binding<bool> isOn, Live<bool> enabled = true, bool showsLabel = true,
                    QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
};

/// Shows a key combination and reports clicks. Capturing the new keys is the host's business.
class ZVKeyField : public Button {
public:
    struct Options {
        LiveText label;
        LiveText text;
        Action action = {};
        Live<bool> recording = false;
        Live<bool> enabled = true;
    };

    explicit ZVKeyField(const Options& options, QWidget* parent = nullptr);

    [[nodiscard]] Accessibility accessibility() override;

private:
    LiveText text_;
};

namespace ZVKeyText {
/// The glyphs of Super, Alt, Shift and Ctrl, as the stored shortcuts name those keys, in that order.
[[nodiscard]] QString modifiers(Qt::KeyboardModifiers flags);
} // namespace ZVKeyText

} // namespace zv
