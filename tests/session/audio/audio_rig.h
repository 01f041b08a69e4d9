#pragma once

#include "base/audio/fake_audio_devices.h"
#include "session/audio/performer_audio.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv::test {

/// A laptop with a USB interface, and an engine that restarts at once on whatever it is given.
class AudioRig : public testing::Test {
protected:
    static ZVAudioDevice device(const char* uid, const char* name, int inputs, int outputs,
                                ZVAudioTransport transport) {
        ZVAudioDevice made = ZVAudioDevice::withChannels(uid, name, inputs, outputs, 48000);
        made.transport = transport;
        return made;
    }

    const ZVAudioDevice speakers = device("speakers", "Laptop Speakers", 0, 2, ZVAudioTransport::builtIn);
    const ZVAudioDevice microphone = device("mic", "Laptop Microphone", 1, 0, ZVAudioTransport::builtIn);
    const ZVAudioDevice usb = device("usb", "Desk Four", 4, 4, ZVAudioTransport::usb);

    ManualClock clock;
    UserDefaults store;
    const std::shared_ptr<ZVFakeAudioDevices> hardware =
        std::make_shared<ZVFakeAudioDevices>(AudioDevices{speakers, microphone, usb}, "mic", "speakers");
    PerformerAudio audio{hardware, store};

    std::optional<ZVAudioNow> engine;
    QStringList startedOn; ///< the output device of each start
    bool cardOpens = true;

    void runEngine() {
        audio.fact = [this] { return engine; };
        audio.apply = [this](const ZVAudioResolved& devices) {
            if (engine) start(devices);
        };
        audio.revive = [this] { start(audio.resolved()); };
        audio.revive();
        drain();
        startedOn.clear();
    }

private:
    void start(const ZVAudioResolved& devices) {
        engine.reset();
        audio.engineStopped();
        if (!cardOpens) return audio.engineStartFailed();
        startedOn << devices.device->uid;
        engine = ZVAudioNow{.outUID = devices.device->uid,
                            .outCh = {devices.outCh.begin(), devices.outCh.end()},
                            .inUID = devices.inputDevice()->uid,
                            .inCh = {devices.inCh.begin(), devices.inCh.end()},
                            .bufferFrames = devices.bufferFrames,
                            .bufferAsked = devices.bufferFrames};
        audio.engineStarted();
    }
};

} // namespace zv::test
