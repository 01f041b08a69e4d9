#include "ui/screens/texts/performer_controls.h"

#include "support/views/gallery.h"
#include "support/views/view_host.h"
#include "ui/screens/texts/l10n.h"
#include "ui/screens/texts/theme.h"

namespace zv {
namespace {

TEST(PerformerControls, RingsShowOnlyWithTheKeyboardCueAndNeverOnASlider) {
    Observable<bool> cue{false};
    auto* pill = new PillButton("Talk", {});
    auto* slider = new LevelSlider("Level", test::constant(0.5));
    auto* plain = sized(60, 30, new QWidget);
    plain->setFocusPolicy(Qt::TabFocus);
    new FocusRingOverlay(plain, 8);
    View* screen = box(row({.spacing = 20}, {pill, slider, plain}));
    performerControls(screen, [&] { return cue(); });
    test::ViewHost host(screen);

    const auto ringed = [&](QWidget* widget) {
        widget->setFocus();
        test::settleViews();
        return host.colorAt(widget, {widget->width() / 2, Theme::focusRingInset}) == Theme::accent.hex;
    };
    EXPECT_FALSE(ringed(pill));
    EXPECT_FALSE(ringed(plain));
    cue = true;
    EXPECT_TRUE(ringed(plain));
    EXPECT_TRUE(ringed(pill));
    EXPECT_FALSE(ringed(slider));
    EXPECT_GE(slider->height(), Theme::minHit);
}

GALLERY_PAGE(Performer, Controls) {
    const L10n texts(page.russian ? ZVLang::ru : ZVLang::en);
    page.section(
        "Pill", {new PillButton(texts(K::talk_hold), {}), new PillButton(texts(K::talk_hold), {}, {.selected = true})});
    page.section("Level slider", {sized(Theme::sliderWidth, -1, new LevelSlider("", test::constant(0.7))),
                                  sized(Theme::sliderWidth, -1, new LevelSlider("", test::constant(0.3), false))});
}

} // namespace
} // namespace zv
