#pragma once

// The small pieces that the assistant's pages are made of, in the assistant's own palette.

#include "ui/kit/design/button.h"
#include "ui/kit/design/layout.h"
#include "ui/screens/entry/setup_assistant_view.h"

namespace zv::setup {

using C = SetupAssistantView::C;

/// The footer's main button: copper while enabled.
class PrimaryButton : public Button {
public:
    PrimaryButton(LiveText title, Action action, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    LiveText title_;
};

class SecondaryButton : public Button {
public:
    SecondaryButton(LiveText title, Action action, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    LiveText title_;
};

/// A bar of equal segments; those up to `lit` of the whole are green.
class Segments : public View {
public:
    Segments(int count, Live<double> lit, int height, int gap, double radius, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;

private:
    int count_;
    Live<double> lit_;
    int gap_;
    double radius_;
};

/// A page's heading: a title over a dim subtitle.
[[nodiscard]] QWidget* title(const LiveText& title, const LiveText& sub);
/// A card around `content`, which brings its own padding.
[[nodiscard]] QWidget* box(QLayout* content);
/// A card with a label on the left and `content` on the right.
[[nodiscard]] QWidget* row(const LiveText& label, const std::vector<LayoutItem>& content);

using MenuEntries = std::vector<std::pair<QString, Action>>;
/// A face that opens a menu of its options, while enabled and unless the picture is still.
[[nodiscard]] QWidget* popup(const LiveText& value, std::function<MenuEntries()> options, const Live<bool>& enabled,
                             const LiveText& label);

/// A selectable tile with an icon, a title and a subtitle that wraps.
[[nodiscard]] Button* choice(const Live<bool>& selected, const QString& icon, const LiveText& title,
                             const LiveText& sub, bool top, Action act);

/// A plain-styled button of text alone.
[[nodiscard]] Button* textButton(const LiveText& title, const Font& font, const ZVRGB& color, Action act,
                                 int padding = 0);

/// A little round amber dot.
[[nodiscard]] QWidget* dot(const ZVRGB& color, int side = 7);

} // namespace zv::setup
