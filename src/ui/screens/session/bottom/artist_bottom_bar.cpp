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

constexpr int kOverGap = 4;

int sideOf(QSize bar) {
    return static_cast<int>(ArtistLayout::sideColumn(bar.width()));
}

} // namespace

ArtistBottomBar::ArtistBottomBar(SessionModel& model, const SessionTexts& t, MeterHub& hub, QWidget* parent)
    : View(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    observe(this, [this, &model, t] {
        ZVRedraw::hit("bottom");
        statusWidth_ = ArtistLayout::statusWidth(side_(), BottomStatus::textWidth(BottomStatus::state(model, t)));
    });
    // Where the status line does not fit beside the faders, it stands over them, as wide as the group, and the bar
    // grows by its row. Nothing then lies over another, and the faders' values stay whole.
    const auto over = [this] { return !ArtistLayout::statusBeside(side_()); };
    observe(this, [this, over] { setFixedHeight(ArtistLayout::bottom + (over() ? ArtistLayout::statusOverRow : 0)); });

    const auto track = [this, over] {
        return over() ? ArtistLayout::faderTrackUnderStatus(side_())
                      : ArtistLayout::faderTrack(side_(), statusWidth_());
    };
    const auto width = [this, over] { return over() ? side_() : statusWidth_(); };
    QBoxLayout* group = row({}, {new BottomFaders(model, t, hub, track), stretch(ArtistLayout::rightGap),
                                 new BottomStatus(model, t, width, over)});
    View* left = box(group);
    left->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    observe(left, [group, over] {
        const bool stacked = over();
        group->setDirection(stacked ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
        group->setAlignment(stacked ? Qt::AlignVCenter : Qt::Alignment());
        auto* gap = group->itemAt(1)->spacerItem();
        if (stacked) {
            gap->changeSize(0, kOverGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
        } else {
            gap->changeSize(ArtistLayout::rightGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
        }
        group->invalidate();
    });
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
