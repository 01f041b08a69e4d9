#pragma once

// The kit's push buttons.

#include "ui/kit/design/button.h"
#include "ui/kit/design/icons.h"

namespace zv {

struct ZVCapsuleButtonStyle {
    enum class Size { regular, large };

    Size size = Size::regular;
    Live<bool> selected = false;
};

/// The text button. Its click area is at least as high as `zvMinHit`.
class ZVCapsuleButton : public Button {
    Q_OBJECT

public:
    ZVCapsuleButton(LiveText title, Action action, ZVCapsuleButtonStyle style = {}, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;

private:
    LiveText title_;
    ZVCapsuleButtonStyle::Size size_;
};

/// A square plate with an icon or a symbol. `label` is its tooltip and its accessible name.
class ZVIconButton : public Button {
    Q_OBJECT

public:
    /// Named for where the button stands.
    enum class Size { regular, header, strip };

    ZVIconButton(Live<ZVIcon> icon, LiveText label, Size size, Action action, QWidget* parent = nullptr);
    ZVIconButton(LiveText symbol, LiveText label, Size size, Action action, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    [[nodiscard]] Shape hitShape() const override { return focusShape(); }

private:
    ZVIconButton(LiveText label, Size size, Action action, QWidget* parent);

    std::optional<Live<ZVIcon>> icon_;
    LiveText symbol_;
    Size size_;
};

/// An icon tile with a caption under it.
class ZVToolButton : public Button {
    Q_OBJECT

public:
    ZVToolButton(Live<ZVIcon> icon, LiveText title, Live<bool> selected, Action action, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;

private:
    Live<ZVIcon> icon_;
    LiveText title_;
};

/// A name with a chevron that opens something; underlined while that is `open`.
class ZVNameButton : public Button {
    Q_OBJECT

public:
    static constexpr int kHeight = 24;

    ZVNameButton(LiveText title, Live<bool> open, LiveText help, Action action, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    LiveText title_;
};

} // namespace zv
