#include "ui/screens/session/bottom/artist_bottom_bar.h"

#include "ui/kit/design/control_laws.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/redraw.h"
#include "ui/screens/session/artist_layout.h"
#include "ui/screens/session/bottom/bottom_buttons.h"
#include "ui/screens/session/bottom/bottom_faders.h"
#include "ui/screens/session/bottom/bottom_status.h"
#include "ui/screens/session/bottom/mic_hero_button.h"
#include "ui/screens/session/support/placement.h"

namespace zv {
namespace {

int sideOf(QSize bar) {
    return static_cast<int>(ArtistLayout::sideColumn(bar.width()));
}

} // namespace

ArtistBottomBar::ArtistBottomBar(SessionModel& model, const SessionTexts& t, MeterHub& hub, QWidget* parent)
    : View(parent) {
    setFixedHeight(ArtistLayout::bottom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    observe(this, [this, &model, t] {
        ZVRedraw::hit("bottom");
        statusWidth_ = ArtistLayout::statusWidth(side_(), BottomStatus::textWidth(BottomStatus::state(model, t)));
    });

    const auto track = [this] { return ArtistLayout::faderTrack(side_(), statusWidth_()); };
    View* left = box(row({}, {new BottomFaders(model, t, hub, track), stretch(ArtistLayout::rightGap),
                              new BottomStatus(model, t, statusWidth_)}));
    left->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    placeIn(this, left, [](QSize bar) { return QRect(ArtistLayout::bottomPad, 0, sideOf(bar), bar.height()); });

    placeIn(this, new MicHeroButton(model, t, hub), [](QSize bar) {
        constexpr int kSide = ZVMicRing::box;
        return QRect((bar.width() - kSide) / 2, (bar.height() - kSide) / 2, kSide, kSide);
    });

    View* right = box(row({}, {stretch(), new BottomButtons(model, t, [this] { return side_(); }, false)}));
    right->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    placeIn(this, right, [](QSize bar) {
        return QRect(bar.width() - ArtistLayout::bottomPad - sideOf(bar), 0, sideOf(bar), bar.height());
    });
}

void ArtistBottomBar::resizeEvent(QResizeEvent*) {
    side_ = sideOf(size());
}

} // namespace zv
