/// Renders every page of the audio setup assistant to artifacts/setup/, for a person to look at.

#include "base/audio/fake_audio_devices.h"
#include "support/basics/build_paths.h"
#include "ui/kit/meters/render.h"
#include "ui/screens/entry/setup_assistant_view.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

using Step = ArtistSetup::Step;

AudioDevices studio() {
    ZVAudioDevice duo = ZVAudioDevice::withChannels("duo", "Studio Duo", 2, 4, 48000);
    duo.maker = "Vantrell";
    duo.transport = ZVAudioTransport::usb;
    ZVAudioDevice laptop = ZVAudioDevice::withChannels("laptop", "Built-in Audio", 2, 2, 48000);
    laptop.transport = ZVAudioTransport::builtIn;
    ZVAudioDevice buds = ZVAudioDevice::withChannels("buds", "Ear Buds", 1, 2, 48000);
    buds.transport = ZVAudioTransport::bluetooth;
    return {duo, laptop, buds};
}

TEST(SetupPictures, EveryPageFitsInBothLanguages) {
    const struct {
        const char* name;
        Step step;
        std::function<void(ArtistSetup&)> play;
    } scenes[] = {
        {"interface", Step::interface, [](ArtistSetup&) {}},
        {"monitoring", Step::monitoring,
         [](ArtistSetup& setup) {
             setup.startTone = [](const QString&, int, ArtistSetup::Tone, const std::function<void()>&) {
                 return true;
             };
             setup.playTone(ArtistSetup::Tone::left);
         }},
        {"input", Step::input,
         [](ArtistSetup& setup) {
             setup.level(-30, 0);
             setup.level(-12, 0.1);
         }},
        {"input-noise", Step::input,
         [](ArtistSetup& setup) {
             setup.level(-12, 0);
             setup.next();
             setup.level(-70, 1);
         }},
        {"talkback", Step::talkback, [](ArtistSetup&) {}},
        {"done", Step::done, [](ArtistSetup&) {}},
    };
    for (const ZVLang lang : kAllLangs) {
        for (const auto& scene : scenes) {
            UserDefaults defaults;
            PerformerPrefs prefs(&defaults);
            PerformerAudio audio(std::make_shared<ZVFakeAudioDevices>(studio(), "duo", "duo"), defaults);
            ArtistSetup setup(audio, prefs);
            while (setup.step() != scene.step) setup.next();
            scene.play(setup);
            SetupAssistantView view(setup, L10n(lang), [] { return std::optional<ZVStereoReading>(); });
            const QString name = QString("setup/%1.%2.png").arg(scene.name, rawValue(lang));
            const auto picture = ZVRender::image(view, SetupAssistantView::size, 1, SetupAssistantView::C::bg);
            ASSERT_TRUE(picture) << name.toStdString();
            EXPECT_TRUE(picture->image().save(QString::fromStdString(artifactPath(name.toStdString()))));
            EXPECT_EQ(ZVRender::truncation(view, SetupAssistantView::size), std::nullopt) << name.toStdString();
        }
    }
}

} // namespace
} // namespace zv::test
