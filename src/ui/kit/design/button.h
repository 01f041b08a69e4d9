#pragma once

#include "ui/kit/design/view.h"

namespace zv {

/// A view that can be pressed with the pointer or the Space key. Tab reaches it; a click leaves the focus alone.
class Pressable : public View {
    Q_OBJECT

public:
    [[nodiscard]] bool isDown() const { return down_; }
    [[nodiscard]] bool isHovered() const { return underMouse() && isEnabled(); }

protected:
    explicit Pressable(QWidget* parent);

    /// Where a press counts.
    [[nodiscard]] virtual Shape hitShape() const { return {bounds()}; }
    virtual void pressBegan() {}
    /// `completed` is false when the pointer had left, or the press was cut short by hiding, disabling
    /// or the loss of the focus, the window's activation or the pointer grab.
    virtual void pressEnded(bool completed) = 0;

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    enum class Source { none, pointer, key };

    void begin(Source source);
    void end(bool completed);

    Source source_ = Source::none;
    bool down_ = false;
};

/// Runs its action once for each completed click. Subclass it to paint a face, or give it a layout of
/// labels and icons and a plate to lie on. The action may delete the button.
class Button : public Pressable {
    Q_OBJECT

public:
    explicit Button(Action action = {}, QWidget* parent = nullptr);
    Button(Live<Plate> plate, QLayout* content, Action action, QWidget* parent = nullptr);

    void setAction(Action action) { action_ = std::move(action); }
    /// Does nothing while the button is disabled. While it is unavailable, it says why instead.
    void click();

    /// Keeps `help` as the tooltip. While `why` says something, the button is drawn as disabled (at the disabled
    /// opacity), and both its tooltip and a press say that instead of acting. Unlike a disabled button, it still hears
    /// the pointer, so that it can say it.
    void sayWhenUnavailable(LiveText help, LiveText why);

    /// Reported to assistive technologies.
    void setSelected(Live<bool> selected);
    [[nodiscard]] bool isSelected() const { return selected_(); }

    [[nodiscard]] Accessibility accessibility() override;

protected:
    /// `fill`, a little darker while the button is held.
    [[nodiscard]] ZVRGB pressedFill(const ZVRGB& fill) const;

    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    [[nodiscard]] bool looksEnabled() const override;
    void pressEnded(bool completed) override;

private:
    Action action_;
    LiveText unavailable_;
    Live<Plate> plate_;
    Live<bool> selected_;
};

/// A button that flips a flag of its host, and reads as a check box.
class Toggle : public Button {
    Q_OBJECT

public:
    [[nodiscard]] bool isOn() const { return isOn_.get(); }
    [[nodiscard]] Accessibility accessibility() override;

protected:
    Toggle(LiveText label, Binding<bool> isOn, QWidget* parent);

private:
    Binding<bool> isOn_;
};

/// Press and hold. Every `pressed` is followed by one `released`, however the press ends.
class HoldButton : public Pressable {
    Q_OBJECT

public:
    explicit HoldButton(QWidget* parent = nullptr) : Pressable(parent) {}
    ~HoldButton() override;

    [[nodiscard]] Accessibility accessibility() override;

Q_SIGNALS:
    void pressed();
    void released();

protected:
    void pressBegan() override;
    void pressEnded(bool completed) override;

private:
    bool held_ = false;
};

/// Whether `event` means that the release of the press or drag that `holder` has may never arrive.
[[nodiscard]] bool interruptsPress(const QEvent* event, const QWidget* holder);

} // namespace zv
