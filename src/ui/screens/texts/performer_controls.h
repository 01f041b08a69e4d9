#pragma once

// What gives the performer's screens their hit size and their keyboard focus ring.

#include "ui/kit/controls/buttons.h"
#include "ui/kit/controls/sliders.h"
#include "ui/screens/texts/theme.h"

#include <optional>

namespace zv {

/// Hands every control in `root` the performer's least hit size and focus ring. The ring shows while
/// `focusVisible`, which the screen takes from the keyboard focus cue.
void performerControls(QWidget* root, Live<bool> focusVisible);
/// Only the focus ring, for screens whose controls keep the sizes they were drawn with. A positive `inset` draws it
/// inside the controls' edges, for controls that fill a scrolled list, which would cut off a ring outside them.
void performerFocusRing(QWidget* root, Live<bool> focusVisible, double inset = Theme::focusRingInset);

/// Whether keyboard focus is being shown at `widget`; false outside `performerControls`.
[[nodiscard]] bool focusRingVisible(const QWidget* widget);

/// The focus ring for a widget that does not ring itself as a focused `View` does: a plain widget, or a
/// plate whose focus lies in a child. It lives as long as the widget and changes neither layout nor hit area.
class FocusRingOverlay : public QObject {
public:
    /// Without `focused`, the widget's own focus decides.
    FocusRingOverlay(QWidget* widget, double cornerRadius, std::optional<Live<bool>> focused = {});

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showOrHide();

    QWidget* widget_;
    std::optional<bool> focused_;
    Decoration ring_;
};

/// A slider for a level from 0 to 1. It never shows a focus ring.
class LevelSlider : public ZVSlider {
public:
    LevelSlider(LiveText label, Binding<double> value, Live<bool> enabled = true, QWidget* parent = nullptr);
};

struct PillStyle {
    Live<bool> selected = false;
};

/// The performer's large capsule button, which fades a little while it is held.
class PillButton : public ZVCapsuleButton {
public:
    PillButton(LiveText title, Action action, PillStyle style = {}, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
};

} // namespace zv
