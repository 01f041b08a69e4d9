#pragma once

// Symbols are small single-colour pictures, asked for by name ("lock.fill") and sized like a font.

#include "ui/kit/design/view.h"

#include <QIcon>

namespace zv {

/// The side of the square that a symbol fills when it stands beside text of `pointSize`.
[[nodiscard]] int symbolSide(double pointSize);

/// Draws symbol `name` centred in `rect`. A name that symbol_table.h lacks draws nothing and logs a warning.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, double pointSize, const QColor& color,
                 QFont::Weight weight = QFont::Normal);

/// For menus and dialogs.
[[nodiscard]] QIcon symbolIcon(const QString& name, const QColor& color = ZVColor::text, double pointSize = 14);

/// A symbol in a layout. Decorative: assistive technologies do not see it.
class SymbolView : public View {
    Q_OBJECT

public:
    /// Takes its size and weight from `font`.
    SymbolView(LiveText name, const Font& font, Live<ZVRGB> color = ZVColor::text, QWidget* parent = nullptr);

    [[nodiscard]] QString name() const { return name_(); }

protected:
    void paint(QPainter& painter) override;

private:
    LiveText name_;
    Font font_;
    Live<ZVRGB> color_;
};

} // namespace zv
