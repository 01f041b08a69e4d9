#include "session/audio/audio_rig.h"
#include "ui/screens/settings/artist_settings_view.h"

namespace zv::test {
namespace {

using Kind = ZVSettingsStatus::Kind;
using Field = PerformerAudio::Field;

class ApplyStatus : public AudioRig {
protected:
    const L10n t{ZVLang::en};
    const std::vector<Field> devicesCard{Field::device, Field::inputDevice, Field::buffer, Field::talkDevice};
};

TEST_F(ApplyStatus, NamesTheBufferSizeThatTheEngineRunsInsteadOfTheOneAsked) {
    audio.enableApplyFeedback(true, clock);
    runEngine();
    EXPECT_EQ(ArtistSettingsView::applyStatus(audio, devicesCard, Kind::idle({}), t), Kind::idle({}));

    audio.formSetBuffer(512);
    ASSERT_TRUE(audio.formApply());
    ASSERT_TRUE(spinUntil([&] {
        clock.advance(0.05);
        return engine && engine->bufferAsked == 512;
    }));
    engine->bufferFrames = 1024; // what the card settled on
    ASSERT_TRUE(spinUntil([&] {
        clock.advance(0.05);
        return audio.feedback()->phase(Field::buffer) == ZVApplyPhase::failed;
    }));
    EXPECT_EQ(ArtistSettingsView::applyStatus(audio, devicesCard, Kind::idle({}), t),
              Kind::lost(t(SK::as_apply_refused, {{"n", "1024"}}), t(SK::as_retry)));

    engine.reset(); // the engine has stopped
    EXPECT_EQ(ArtistSettingsView::applyStatus(audio, devicesCard, Kind::idle({}), t),
              Kind::lost(t(SK::as_apply_stopped), t(SK::as_retry)));
    audio.setRecording(true);
    EXPECT_EQ(ArtistSettingsView::applyStatus(audio, devicesCard, Kind::idle({}), t), Kind::idle({}))
        << "a take hides the failure behind the lock";
}

} // namespace
} // namespace zv::test
