#pragma once

// The controls for a flag.

#include "ui/kit/design/button.h"

#include <QVariantAnimation>

namespace zv {

/// A copper switch. Its label is for assistive technologies only.
class ZVSwitch : public Toggle {
    Q_OBJECT

public:
    ZVSwitch(LiveText label, Binding<bool> isOn, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
};

/// The mixer's smaller switch, whose knob slides.
class ZVVantrellSwitch : public Toggle {
    Q_OBJECT

public:
    static constexpr QSize size{36, 20};
    static constexpr int knob = 16;

    ZVVantrellSwitch(LiveText label, Binding<bool> isOn, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;

private:
    void slideTo(bool on);

    QVariantAnimation slide_;
};

/// A box with a check mark, and its label.
class ZVCheckbox : public Toggle {
    Q_OBJECT

public:
    ZVCheckbox(LiveText label, Binding<bool> isOn, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;

private:
    LiveText label_;
};

/// A channel's mute or solo button.
class ZVMSButton : public Toggle {
    Q_OBJECT

public:
    ZVMSButton(LiveText title, Binding<bool> isOn, LiveText label, QWidget* parent = nullptr);

    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    [[nodiscard]] Shape hitShape() const override { return focusShape(); }

private:
    LiveText title_;
};

} // namespace zv
