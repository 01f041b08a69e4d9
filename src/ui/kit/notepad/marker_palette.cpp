#include "ui/kit/notepad/marker_palette.h"

#include "ui/kit/design/button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/notepad/note_text.h"

namespace zv {
namespace {

class Swatch : public Button {
public:
    Swatch(ZVNoteMarker color, Live<ZVNoteMarker> current, Live<ZVNoteStrings> strings, Action pick)
        : Button(std::move(pick)), color_(color), strings_(std::move(strings)) {
        const LiveText name = [this] { return noteName(strings_().markerColors, color_, rawValue(color_)); };
        setFixedSize(26, 26);
        setSelected([color, current] { return current() == color; });
        followName(name);
        followHelp(name);
    }

    Accessibility accessibility() override {
        Accessibility description = Button::accessibility();
        description.value = isSelected() ? strings_().stateOn : strings_().stateOff;
        return description;
    }

protected:
    Shape hitShape() const override { return {bounds(), kCapsule}; }
    Shape focusShape() const override { return hitShape(); }

    void paint(QPainter& painter) override {
        fillShape(painter, hitShape().inset(2), pressedFill(zvrgb(color_)));
        if (isSelected()) strokeBorder(painter, hitShape(), ZVVantrell::text, 2);
    }

private:
    ZVNoteMarker color_;
    Live<ZVNoteStrings> strings_;
};

} // namespace

ZVNoteMarkerPalette::ZVNoteMarkerPalette(Live<ZVNoteMarker> current, Live<ZVNoteStrings> strings, Pick pick,
                                         QWidget* parent)
    : View(parent) {
    auto* swatches = new QGridLayout;
    swatches->setSpacing(8);
    for (int index = 0; const ZVNoteMarker color : NoteColors::palette) {
        auto* swatch = new Swatch(color, current, strings, [pick, color] { callHost(pick, color); });
        swatches->addWidget(swatch, index / columns, index % columns);
        ++index;
    }

    const LiveText noneText = [strings] { return strings().markerNone; };
    auto* none = new Button(Plate{}, row({}, {grow(new Label(noneText, Font{12}, ZVVantrell::textDim))}),
                            [pick] { callHost(pick, std::nullopt); });
    none->followName(noneText);

    setLayout(column({.spacing = 8, .padding = pad(12)}, {swatches, sized(-1, 22, none)}));
    setFixedWidth(118);
}

} // namespace zv
