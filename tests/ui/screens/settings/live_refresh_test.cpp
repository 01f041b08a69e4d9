#include "support/qt/spin.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/settings/settings_choices.h"
#include "ui/kit/settings/settings_gain_slider.h"
#include "ui/screens/settings/settings_fixture.h"

#include <QApplication>
#include <QMenu>
#include <gtest/gtest.h>

namespace zv::test {
namespace {

/// The sound tab with a live input that moves on every sample, so that each tick of its meters draws anew.
class LiveSoundTab : public testing::Test {
protected:
    LiveSoundTab() {
        fixture.state.micStereo = [this] {
            ++samples;
            return std::optional(ZVStereoReading(ZVMeterReading(-40.0 + samples % 30)));
        };
        fixture.state.tab = ArtistSettingsTab::sound;
        view = new ArtistSettingsView(fixture.inputs());
        host.emplace(view, ArtistSettingsView::size);
        settleViews();
    }

    /// Waits until the meters have been read for about half a second: several of their 8 Hz ticks.
    [[nodiscard]] bool ticksPass() {
        const int from = samples;
        return spinUntil([&] { return samples >= from + 30; });
    }

    SettingsPopupButton* popupNamed(const QString& name) const {
        for (QWidget* widget : view->findChildren<QWidget*>()) {
            auto* popup = dynamic_cast<SettingsPopupButton*>(widget);
            if (popup && popup->accessibleName() == name && popup->isVisible()) return popup;
        }
        return nullptr;
    }

    ZVSettingsGainSlider* sliderNamed(const QString& name) const {
        // The slider's class has no meta-object of its own, so the widget tree is searched by its C++ type.
        for (QWidget* widget : view->findChildren<QWidget*>()) {
            auto* slider = dynamic_cast<ZVSettingsGainSlider*>(widget);
            if (slider && slider->track().accessibleName() == name && slider->isVisible()) return slider;
        }
        return nullptr;
    }

    SettingsFixture fixture;
    int samples = 0;
    ArtistSettingsView* view = nullptr;
    std::optional<ViewHost> host;
};

TEST_F(LiveSoundTab, AnOpenPopUpStaysOpenWhileTheMetersMove) {
    SettingsPopupButton* output = popupNamed(fixture.strings(SK::as_output));
    ASSERT_TRUE(output);
    Pointer pointer;
    pointer.click(output);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    const auto entries = menu->actions().size();

    ASSERT_TRUE(ticksPass());
    fixture.audio.setTalkGain(3); // and an observed change besides
    ASSERT_TRUE(ticksPass());
    EXPECT_EQ(QApplication::activePopupWidget(), menu) << "the menu is neither closed nor replaced";
    EXPECT_EQ(menu->actions().size(), entries);
    menu->close();
}

TEST_F(LiveSoundTab, ADragAndTheFocusOutlastTheTicks) {
    ZVSettingsGainSlider* talk = sliderNamed(fixture.strings(SK::as_tb_gain));
    ASSERT_TRUE(talk);
    talk->track().setFocus();
    ASSERT_TRUE(talk->track().hasFocus());
    ASSERT_TRUE(ticksPass());
    EXPECT_EQ(QApplication::focusWidget(), &talk->track()) << "a tick leaves the focus where it was";

    Pointer pointer;
    pointer.moveTo(&talk->track(), QPoint(ZVSettingsGainSlider::trackWidth / 2, talk->track().height() / 2)).press();
    const double held = fixture.audio.choice().talkGainDB;
    ASSERT_TRUE(ticksPass());
    EXPECT_EQ(sliderNamed(fixture.strings(SK::as_tb_gain)), talk) << "the slider under the pointer is the same one";
    pointer.moveBy(60, 0);
    EXPECT_GT(fixture.audio.choice().talkGainDB, held) << "the drag goes on after the ticks";
    pointer.release();
    EXPECT_EQ(QApplication::focusWidget(), &talk->track());
}

} // namespace
} // namespace zv::test
