#include "ui/kit/chrome/transport_buttons.h"

#include "ui/kit/design/button.h"
#include "ui/kit/design/layout.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kCellRadius = 9;
constexpr double kGlowDiameter = 14;
constexpr QSizeF kGlyphSize(18, 18);
constexpr Plate kUnlitPlate{kCellRadius, ZVVantrell::card, ZVVantrell::lineStrong};

struct CellLook {
    QPainterPath (*glyph)(const QRectF&);
    ZVRGB litInk;
    Plate litPlate;
};

QPainterPath recordGlyph(const QRectF& rect) {
    return Shape{rect, kCapsule}.inset(3.5).path();
}

constexpr CellLook kPlayLook{ZVPlayGlyph::path,
                             ZVTransportButtons::green,
                             {kCellRadius, ZVRGB(0x2A381F), ZVRGB(0x4E9A48), 1, {ZVRGB(0x5FBE55, 0.4), kGlowDiameter}}};
constexpr CellLook kRecordLook{
    recordGlyph,
    ZVTransportButtons::red,
    {kCellRadius, ZVRGB(0x4A1C19), ZVRGB(0xD2453C), 1, {ZVRGB(0xE5534B, 0.4), kGlowDiameter}}};

class Cell : public Button {
public:
    Cell(const CellLook& look, Live<bool> lit, const LiveText& label, const Action& action)
        : Button(action), look_(look), pressable_(action != nullptr) {
        setSelected(std::move(lit));
        setOverflow(shadowReach(look.litPlate.shadow));
        if (pressable_) {
            followName(label);
            followHelp(label);
        } else {
            setFocusPolicy(Qt::NoFocus);
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    Accessibility accessibility() override {
        return pressable_ ? Button::accessibility() : Accessibility{.hidden = true};
    }

protected:
    Shape focusShape() const override { return {bounds(), kCellRadius}; }
    Shape hitShape() const override { return focusShape(); }

    void paint(QPainter& painter) override {
        Plate plate = isSelected() ? look_.litPlate : kUnlitPlate;
        plate.fill = pressedFill(plate.fill);
        paintPlate(painter, bounds(), plate);
        const ZVRGB ink = isSelected() ? look_.litInk : ZVTransportButtons::off;
        painter.fillPath(look_.glyph(centeredRect(bounds().center(), kGlyphSize)), ink.color());
    }

private:
    const CellLook& look_;
    bool pressable_;
};

int gapFor(QSize cell) {
    return cell.width() >= ZVTransportButtons::size.width() ? 8 : 4;
}

} // namespace

QPainterPath ZVPlayGlyph::path(const QRectF& rect) {
    const double unit = std::min(rect.width(), rect.height()) / 24;
    return QTransform(unit, 0, 0, unit, rect.x(), rect.y()).map(polyline({{7, 4.5}, {7, 19.5}, {20, 12}, {7, 4.5}}));
}

ZVTransportButtons::ZVTransportButtons(Live<ZVTransportLamp> lamp, LiveText playLabel, LiveText recLabel,
                                       LiveText stateLabel, Action onPlay, Action onRec, Live<bool> disabled,
                                       QWidget* parent)
    : View(parent),
      play_(new Cell(
          kPlayLook, [lamp] { return playLit(lamp()); }, playLabel, onPlay)),
      record_(new Cell(kRecordLook, [lamp] { return recLit(lamp()); }, recLabel, onRec)) {
    setLayout(row({}, {play_, record_}));
    setCellSize(size);
    enabledWhen([disabled] { return !disabled(); }, this);
    if (!onPlay) setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName(std::move(stateLabel));
}

void ZVTransportButtons::explain(LiveText why) {
    // The cells let the pointer through to the pair, which shows it.
    followHelp(std::move(why));
}

void ZVTransportButtons::setCellSize(QSize cell) {
    play_->setFixedSize(cell);
    record_->setFixedSize(cell);
    layout()->setSpacing(gapFor(cell));
    setFixedSize(widthFor(cell), cell.height());
}

int ZVTransportButtons::widthFor(QSize cell) {
    return 2 * cell.width() + gapFor(cell);
}

} // namespace zv
