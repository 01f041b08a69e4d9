/// Renders every tab of the settings window to artifacts/settings/, for a person to look at.

#include "support/basics/build_paths.h"
#include "ui/kit/meters/render.h"
#include "ui/screens/settings/audio_settings_view.h"
#include "ui/screens/settings/settings_fixture.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

TEST(SettingsPictures, EveryTabFitsInBothLanguages) {
    for (const ZVLang lang : kAllLangs) {
        for (const ArtistSettingsTab tab : kAllSettingsTabs) {
            SettingsFixture fixture(lang);
            fixture.state.tab = tab;
            fixture.state.staticStereo = ZVStereoReading(ZVMeterReading(-14), ZVMeterReading(-20));
            fixture.state.cameras = std::vector<CameraInfo>{{"cam0", "Desk Camera"}};
            fixture.state.version = "1.0 (42)";
            ArtistSettingsView view(fixture.inputs());
            const QString name = QString("settings/%1.%2.png").arg(rawValue(tab), rawValue(lang));
            // Taller than the window, so that a page that scrolls shows whole.
            const auto picture = ZVRender::image(view, {ArtistSettingsView::size.width(), 1300}, 1);
            ASSERT_TRUE(picture) << name.toStdString();
            EXPECT_TRUE(picture->image().save(QString::fromStdString(artifactPath(name.toStdString()))));
            EXPECT_EQ(ZVRender::truncation(view, ArtistSettingsView::size), std::nullopt) << name.toStdString();
        }
    }
}

TEST(SettingsPictures, TheAudioCardFitsInBothLanguages) {
    for (const ZVLang lang : kAllLangs) {
        for (const bool recording : {false, true}) {
            SettingsFixture fixture(lang);
            fixture.audio.setRecording(recording);
            fixture.devices->unplug("mic");
            AudioSettingsView view(fixture.audio, fixture.strings, [] { return std::optional(44100); });
            const QString name =
                QString("settings/audio-card%1.%2.png").arg(recording ? "-recording" : "", rawValue(lang));
            const auto picture = ZVRender::image(view, AudioSettingsView::size, 1);
            ASSERT_TRUE(picture) << name.toStdString();
            EXPECT_TRUE(picture->image().save(QString::fromStdString(artifactPath(name.toStdString()))));
            EXPECT_EQ(ZVRender::truncation(view, AudioSettingsView::size), std::nullopt) << name.toStdString();
        }
    }
}

} // namespace
} // namespace zv::test
