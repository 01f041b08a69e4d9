#include "ui/kit/controls/plate_button.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"

namespace zv {
namespace {

QLayout* face(const LiveText& title, const PlateButton::Look& look) {
    QWidget* symbol = look.symbol.isEmpty() ? nullptr : new SymbolView(look.symbol, Font{look.font.size - 1}, look.ink);
    QWidget* text = nullptr;
    if (look.lines > 1) {
        text = (new WrappingText(title, look.font, look.ink))->limitLines(look.lines);
    } else {
        text = (new Label(title, look.font, look.ink))->fixed();
    }
    return row({.spacing = 6, .padding = look.padding}, {symbol, text});
}

} // namespace

PlateButton::PlateButton(const LiveText& title, const Look& look, Action action, QWidget* parent)
    : Button(look.plate, face(title, look), std::move(action), parent) {
    if (look.lines > 1) setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    sized(-1, look.height, this);
    for (View* part : findChildren<View*>()) part->setDisabledOpacity(kDisabledOpacity);
    followName(title);
}

} // namespace zv
