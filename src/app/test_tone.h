#pragma once

#include "base/audio/audio_device_source.h"
#include "os/audio/audio_stream.h"
#include "runtime/clock.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv {

/// Two short beeps of a 440 Hz sine on one output pair, so that the performer can tell which ear each side reaches.
/// It plays through a PipeWire stream of its own, apart from the audio engine and from any session.
/// Main thread only, except the signal itself, which runs on the stream's real-time thread.
class TestTone {
public:
    static constexpr double hertz = 440;
    static constexpr double amplitude = 0.1; ///< -20 dB full scale
    static constexpr double beepSeconds = 0.45;
    static constexpr double secondBeepSeconds = 0.75; ///< where it begins
    static constexpr double rampSeconds = 0.03;
    static constexpr double lengthSeconds = 1.4; ///< until the stream stops and `done` is called

    /// Starts a stream; what it returns plays for as long as it lives, and null means that nothing plays.
    using Starter = std::function<std::shared_ptr<void>(os::AudioStream::Settings, os::AudioStream::Processor)>;

    /// A PipeWire stream.
    [[nodiscard]] static std::shared_ptr<void> startStream(os::AudioStream::Settings settings,
                                                           os::AudioStream::Processor processor);

    explicit TestTone(std::shared_ptr<ZVAudioDeviceSource> devices, Clock& clock = systemClock(),
                      Starter starter = &TestTone::startStream);
    ~TestTone();

    /// Plays on the output device `deviceUID`, or the system's default output without one. `pair` is the channel,
    /// counted from 1, that carries the left signal; the right one goes to the next. Below 2, or on a device without
    /// channel `pair + 1`, the tone takes the device's first two channels. A new tone replaces a playing one at once.
    /// False when nothing could be played; otherwise `done` runs once, 1.4 s later, even if the tone was stopped or
    /// replaced in between.
    bool play(const std::optional<QString>& deviceUID, int pair, bool left, bool right, std::function<void()> done);

    /// Silence at once; the pending `done` still comes at its time.
    void stop();

    [[nodiscard]] bool isPlaying() const { return stream_ != nullptr; }

    /// The beeps as a function of time: `seconds` since the start, `phase` the oscillator's, advanced only while a
    /// beep sounds. Real-time safe.
    [[nodiscard]] static float sample(double seconds, double& phase, double sampleRate) noexcept;

    /// The device channels, counted from 0, that carry the left and the right signal.
    [[nodiscard]] static std::vector<int> channels(int pair, int deviceOutputs);

private:
    void finish(std::uint64_t tone, const std::function<void()>& done);

    std::shared_ptr<ZVAudioDeviceSource> devices_;
    Clock& clock_;
    Starter starter_;
    std::shared_ptr<void> stream_;
    std::uint64_t playing_ = 0; ///< which start `stream_` belongs to
    std::uint64_t started_ = 0;
    std::map<std::uint64_t, Timer> endings_;
};

} // namespace zv
