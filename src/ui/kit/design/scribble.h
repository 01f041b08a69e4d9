#pragma once

#include "ui/kit/design/view.h"

#include <QStringList>

#include <utility>

namespace zv {

/// Makes a participant's name fit a narrow place, the way it would be scribbled under a fader:
/// "sora-vin delmar" becomes "SoraVinDelmar", then "SoraVinDlm", and in the end "S".
/// A character here is what a reader sees as one, and widths are those of the 13-point font.
namespace ZVScribble {
inline constexpr double fontSize = 13;
inline constexpr int sidePad = 4;

[[nodiscard]] int width(const QString& text, double size = fontSize);
/// The whole name with its white space tidied.
[[nodiscard]] QString full(const QString& name);
[[nodiscard]] QString voiceOver(const QString& name);
[[nodiscard]] bool isEmoji(const QString& character);
/// Tidied and without emoji, unless the name is nothing else.
[[nodiscard]] QString clean(const QString& name);

/// The first of the ever shorter forms of `name` that `fits` accepts.
[[nodiscard]] QString shorten(const QString& name, const std::function<bool(const QString&)>& fits);
[[nodiscard]] QString fit(const QString& name, double width);

/// The most even cut into two lines; none for a single word.
[[nodiscard]] std::optional<std::pair<QString, QString>> split(const QString& name);
/// Whether the name is too wide for one line but whole on two.
[[nodiscard]] bool prefersTwoLines(const QString& name, double width);
[[nodiscard]] QStringList lines(const QString& name, double width, int rows);
/// The full name, if `lines` does not show it whole.
[[nodiscard]] std::optional<QString> tooltip(const QString& name, double width, int rows);
[[nodiscard]] double nameWidth(double strip);

/// How many rows `style` gives to a set of names that stand side by side.
[[nodiscard]] int rows(ZVScribbleStyle style, const QStringList& names, double nameWidth);
} // namespace ZVScribble

/// One name, shortened to the width that it is given, with the whole name as its tooltip.
class ZVScribbleLabel : public View {
    Q_OBJECT

public:
    ZVScribbleLabel(LiveText name, Live<int> rows, Live<ZVRGB> color = ZVVantrell::textDim, QWidget* parent = nullptr);

    [[nodiscard]] const QStringList& lines() const { return lines_; }

protected:
    void paint(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();

    LiveText name_;
    Live<int> rows_;
    Live<ZVRGB> color_;
    QStringList lines_;
};

} // namespace zv
