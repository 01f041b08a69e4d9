#include "ui/screens/session/bottom/bottom_buttons.h"

#include "session/model/session_model.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/symbols.h"
#include "ui/screens/session/notepad/notepad_window.h"

namespace zv {
namespace {

constexpr int kTileHeight = 56;
constexpr int kTileRadius = 10;
constexpr int kTilePad = 12;
constexpr int kIconSide = 20;
constexpr int kTitleGap = 4;
constexpr double kDetachedBorder = 1.5;
constexpr int kSpacing = 10;
constexpr int kSeparatorHeight = 40;

} // namespace

BarButton::BarButton(Options options, QWidget* parent) : Button(options.action, parent), options_(std::move(options)) {
    setSelected(options_.selected);
    followName(options_.title);
    sayWhenUnavailable(options_.title, options_.unavailable);
    setDisabledOpacity(kDisabledOpacity);
    follow(options_.title, options_.badge, options_.detached, options_.iconOnly);
}

int BarButton::titledWidth() const {
    return std::max(kIconSide, ZVFont::caption.width(options_.title())) + 2 * kTilePad;
}

QSize BarButton::sizeHint() const {
    return {options_.iconOnly() ? kIconSide + 2 * kTilePad : titledWidth(), kTileHeight};
}

Shape BarButton::focusShape() const {
    return {bounds(), kTileRadius};
}

void BarButton::paint(QPainter& painter) {
    const ZVRGB fill = pressedFill(isSelected() ? ZVVantrell::selection : ZVVantrell::card);
    const ZVRGB ink = isSelected() ? ZVVantrell::onSelection : ZVVantrell::text;
    const ZVRGB border = options_.detached() ? ZVVantrell::copper : ZVColor::clear;
    paintPlate(painter, bounds(), {kTileRadius, fill, border, kDetachedBorder});

    const int titleHeight = options_.iconOnly() ? 0 : kTitleGap + ZVFont::caption.lineHeight();
    const int iconBottom = (height() + kIconSide - titleHeight) / 2; // a whole pixel, so that the title stays sharp
    paintIcon(painter, QPointF(bounds().center().x(), iconBottom - kIconSide / 2.0), options_.icon, ink, fill);
    if (!options_.iconOnly()) {
        const QRectF line(0, iconBottom + kTitleGap, width(), ZVFont::caption.lineHeight());
        paintText(painter, line, options_.title(), ZVFont::caption, ink);
    }
    paintCornerMark(painter);
}

void BarButton::paintCornerMark(QPainter& painter) const {
    constexpr double kMarkSize = 8;
    constexpr double kMarkInset = 10;
    const QPointF center(width() - kMarkInset, kMarkInset);
    if (options_.badge()) {
        fillShape(painter, Shape::circle(center, kMarkSize), ZVVantrell::copper);
    } else if (options_.detached()) {
        paintSymbol(painter, centeredRect(center, {2 * kMarkSize, 2 * kMarkSize}), "macwindow.on.rectangle", kMarkSize,
                    ZVVantrell::copper, QFont::DemiBold);
    }
}

BottomButtons::BottomButtons(SessionModel& model, const SessionTexts& t, Live<std::optional<int>> room, bool iconOnly,
                             QWidget* parent)
    : View(parent), iconOnly_(iconOnly) {
    const auto openText = [&model, t] {
        if (model.notepadDetached()) return NotepadWindow::shared().show(model, t);
        model.toggleLyrics();
    };
    BarButton* lyrics = add({.icon = ZVIcon::text,
                             .title = t.live(K::lyrics),
                             .selected = [&model] { return model.textOpen() && !model.notepadDetached(); },
                             .badge = [&model] { return model.lyricsBadge(); },
                             .detached = [&model] { return model.notepadDetached(); },
                             .action = openText});
    BarButton* camera = !model.cameraAvailable() ? nullptr
                                                 : add({.icon = ZVIcon::camera,
                                                        .title = t.live(K::camera),
                                                        .selected = [&model] { return model.cameraOn(); },
                                                        .action = [&model] { model.toggleCamera(); },
                                                        .unavailable = cameraMissing(model, t)});
    BarButton* sound =
        add({.icon = ZVIcon::headphones, .title = t.live(K::sound), .selected = model.soundOpen, .action = [&model] {
                 model.soundOpen = !model.soundOpen();
             }});
    // Leaving may end this screen and, with it, the model's last owner. It asks nothing, during a take too: what the
    // take had reached stays in the blackbox, unconfirmed, until the producer has it.
    BarButton* leave = add(
        {.icon = ZVIcon::exit, .title = t.live(K::leave), .action = [&model] { model.shared_from_this()->leave(); }});

    setLayout(row({.spacing = kSpacing},
                  {lyrics, camera, sound, verticalRule(kSeparatorHeight, ZVVantrell::lineStrong), leave}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    observe(this, [this, room = std::move(room), iconOnly] {
        const std::optional<int> available = room();
        iconOnly_ = iconOnly || (available && titledWidth() > *available);
    });
}

BarButton* BottomButtons::add(BarButton::Options options) {
    options.iconOnly = iconOnly_;
    return buttons_.emplace_back(new BarButton(std::move(options)));
}

int BottomButtons::titledWidth() const {
    int total = 1; // The separator.
    for (const BarButton* button : buttons_) total += button->titledWidth() + kSpacing;
    return total;
}

} // namespace zv
