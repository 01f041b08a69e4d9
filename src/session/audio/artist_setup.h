#pragma once

#include "session/audio/performer_audio.h"
#include "session/prefs/performer_prefs.h"

#include <array>
#include <cstdint>

namespace zv {

/// The assistant that takes a new performer through the audio setup. It keeps only its own progress: each choice
/// goes straight to `PerformerAudio` or the preferences. Observable; main thread only. Levels are in dB full scale.
class ArtistSetup final {
    template <class T>
    using State = Published<T, ArtistSetup>;

public:
    enum class Step { interface, monitoring, input, talkback, done };
    enum class Tone { left, right, both };
    enum class LevelPhase { loudest, roomNoise };
    enum class LevelVerdict { none, raise, good, lower };
    enum class NoiseVerdict { listening, quiet, noisy };
    enum class Outcome { done, skipped };
    enum class Issue { noDevices, recording };

    /// What a person thinks of as one device, though the system may list its output and input apart.
    struct Interface {
        QString outUID;
        std::optional<QString> inUID;
        QString name;
        std::optional<QString> maker;
        ZVAudioTransport transport = ZVAudioTransport::other;
        bool builtIn = false;

        bool operator==(const Interface&) const = default;
    };

    struct ToneLevels {
        std::optional<double> left;
        std::optional<double> right;

        bool operator==(const ToneLevels&) const = default;
    };

    static constexpr std::array allSteps{Step::interface, Step::monitoring, Step::input, Step::talkback, Step::done};
    /// Where the loudest level should lie.
    static constexpr ZVAudioChoice::GainRange bracket{-18, -6};
    static constexpr double floorDB = -60; ///< a peak no higher is no signal
    static constexpr double quietDB = -50; ///< a quiet room stays below this
    static constexpr double noiseSeconds = 3;
    static constexpr double toneDB = -20;

    /// Spares the assistant to those who had set up their audio before there was one.
    static void migrate(PerformerPrefs& prefs, bool hadAudio);
    [[nodiscard]] static bool autoShow(std::optional<PerformerPrefs::SetupState> state) { return !state; }
    /// "Main Out 1–2" for channels named "Main Out 1" and "Main Out 2"; else "1–2".
    [[nodiscard]] static QString pairName(int first, const QStringList& names);

    ArtistSetup(PerformerAudio& performerAudio, PerformerPrefs& performerPrefs)
        : audio(performerAudio), prefs(performerPrefs) {}

    PerformerAudio& audio;
    PerformerPrefs& prefs;

    /// Starts the test tone on a device's output pair, and calls `ended` when it is over. False when it cannot.
    std::function<bool(const QString& uid, int firstChannel, Tone tone, std::function<void()> ended)> startTone;
    std::function<void()> stopTone;
    std::function<void(Outcome)> onFinish;

    // ---- The steps

    State<Step> step{Step::interface};
    State<bool> changing; ///< came back from the last step to change one thing
    State<std::optional<Outcome>> outcome;

    [[nodiscard]] std::optional<Issue> issue() const;
    [[nodiscard]] bool canGoBack() const { return step() != Step::interface; }
    [[nodiscard]] bool canSkip() const { return step() != Step::done; }
    [[nodiscard]] bool canContinue() const;
    [[nodiscard]] bool completed(Step which) const { return which < step(); }
    void next();
    void back();
    void change(Step target);
    void finish();
    void skip() { end(Outcome::skipped); }
    /// The window was closed.
    void closed() { skip(); }

    // ---- The choices; each is false when it is refused

    [[nodiscard]] std::vector<Interface> interfaces() const;
    [[nodiscard]] std::optional<Interface> selected() const;
    [[nodiscard]] PerformerPrefs::Monitor monitor() const { return prefs.monitor(); }
    /// Both are 0 without a device.
    [[nodiscard]] int outputPair() const { return audio.resolved->outCh[0]; }
    [[nodiscard]] int inputChannel() const { return audio.resolved->inCh[0]; }
    [[nodiscard]] bool inputStereo() const { return audio.resolved->inCh[1] > 0; }
    [[nodiscard]] bool canStereo() const { return inputCount() > 1; }
    [[nodiscard]] bool talkSeparate() const { return audio.choice->talkUID.has_value(); }
    bool choose(const Interface& chosen);
    void setMonitor(PerformerPrefs::Monitor kind) { prefs.monitor = kind; }
    bool setBuffer(std::optional<int> frames) { return audio.setBuffer(frames); }
    bool setOutput(int first) { return audio.setOutput(first); }
    bool setInput(int channel);
    bool setStereo(bool on);
    bool setTalkSeparate(bool on);
    bool setTalkDevice(const std::optional<QString>& uid) { return audio.setTalkDevice(uid); }

    // ---- The test tone and the levels

    State<std::optional<Tone>> tone; ///< that is playing
    State<bool> toneRefused;         ///< the last tone asked for could not start
    State<LevelPhase> phase{LevelPhase::loudest};
    State<std::optional<double>> nowDB;
    State<std::optional<double>> peakDB;
    State<std::optional<double>> noiseDB;
    State<NoiseVerdict> noise{NoiseVerdict::listening};
    State<bool> levelSet; ///< the peak was good when the performer moved on

    [[nodiscard]] ToneLevels toneLevels() const;
    [[nodiscard]] LevelVerdict verdict() const;
    /// Asking for the tone that is playing stops it.
    void playTone(Tone wanted);
    /// One reading of the input; `at` is in seconds.
    void level(std::optional<double> db, double at);
    void resetPeak();

private:
    [[nodiscard]] int inputCount() const;
    void goTo(Step target);
    void end(Outcome result);
    void silence();
    void startRoomMeasurement();

    std::optional<double> noiseStart_;
    std::uint64_t toneStarts_ = 0; ///< which start the playing tone is, so that an earlier one's end leaves it alone
    Lifetime lifetime_;
};

} // namespace zv
