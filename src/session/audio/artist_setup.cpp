/// The assistant's steps and measurements.

#include "session/audio/artist_setup.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

using SetupState = PerformerPrefs::SetupState;

/// A reading no higher is digital silence, and says nothing of the room or the performer.
constexpr double kSilenceDB = -100;

ArtistSetup::Step shifted(ArtistSetup::Step step, int by) {
    return static_cast<ArtistSetup::Step>(static_cast<int>(step) + by);
}

} // namespace

void ArtistSetup::migrate(PerformerPrefs& prefs, bool hadAudio) {
    if (hadAudio && !prefs.setupState()) prefs.setupState = SetupState::preexisting;
}

std::optional<ArtistSetup::Issue> ArtistSetup::issue() const {
    using enum PerformerAudio::Banner::Kind;
    if (audio.recording()) return Issue::recording;
    const auto banner = audio.banner();
    const bool lacking = banner && (banner->kind == noDevice || banner->kind == noInput);
    // Virtual devices alone offer no interface, and the first page would stay empty without a word.
    return lacking || audio.devices->empty() || interfaces().empty() ? std::optional(Issue::noDevices) : std::nullopt;
}

bool ArtistSetup::canContinue() const {
    return issue() != Issue::noDevices && (step() != Step::interface || selected());
}

void ArtistSetup::goTo(Step target) {
    if (target == Step::input) {
        phase = LevelPhase::loudest;
        resetPeak();
    }
    step = target;
}

void ArtistSetup::next() {
    if (!canContinue()) return;
    silence();
    if (step() == Step::input && phase() == LevelPhase::loudest) {
        levelSet = verdict() == LevelVerdict::good;
        startRoomMeasurement();
    } else if (step() != Step::done) {
        goTo(changing() ? Step::done : shifted(step(), 1));
    }
}

void ArtistSetup::back() {
    silence();
    if (step() == Step::input && phase() == LevelPhase::roomNoise) {
        phase = LevelPhase::loudest;
    } else if (canGoBack()) {
        goTo(shifted(step(), -1));
    }
}

void ArtistSetup::change(Step target) {
    if (step() != Step::done || target == Step::done) return;
    changing = true;
    goTo(target);
}

void ArtistSetup::finish() {
    if (step() == Step::done) end(Outcome::done);
}

void ArtistSetup::end(Outcome result) {
    if (outcome()) return;
    silence();
    outcome = result;
    const bool everDone = result == Outcome::done || prefs.setupState() == SetupState::done;
    prefs.setupState = everDone ? SetupState::done : SetupState::skipped;
    if (const auto finished = onFinish) finished(result); // a copy: it closes the window that owns this object
}

void ArtistSetup::silence() {
    if (tone.set(std::nullopt) && stopTone) stopTone();
}

void ArtistSetup::playTone(Tone wanted) {
    const bool wasPlaying = tone() == wanted;
    silence();
    toneRefused = false;
    if (wasPlaying || !audio.resolved->device || issue() || !startTone) return;

    tone = wanted;
    // The same tone asked again before the last one ended is a start of its own: only its own end stops showing it.
    const std::uint64_t start = ++toneStarts_;
    const auto ended = lifetime_.guard([this, start] {
        if (toneStarts_ == start) tone = std::nullopt;
    });
    if (!startTone(audio.resolved->device->uid, outputPair(), wanted, ended)) {
        tone = std::nullopt;
        toneRefused = true;
    }
}

ArtistSetup::ToneLevels ArtistSetup::toneLevels() const {
    ToneLevels levels;
    if (tone() && tone() != Tone::right) levels.left = toneDB;
    if (tone() && tone() != Tone::left) levels.right = toneDB;
    return levels;
}

ArtistSetup::LevelVerdict ArtistSetup::verdict() const {
    const double peak = peakDB->value_or(floorDB);
    if (peak <= floorDB) return LevelVerdict::none;
    if (peak < bracket.lowest) return LevelVerdict::raise;
    return peak > bracket.highest ? LevelVerdict::lower : LevelVerdict::good;
}

void ArtistSetup::level(std::optional<double> db, double at) {
    if (db && !(std::isfinite(*db) && *db > kSilenceDB)) db.reset();
    nowDB = db;
    // An absent level is smaller than any.
    if (phase() == LevelPhase::loudest) {
        peakDB = std::max(peakDB(), db);
        return;
    }
    noiseDB = std::max(noiseDB(), db);
    if (!noiseStart_) noiseStart_ = at;
    if (noise() == NoiseVerdict::listening && at - *noiseStart_ >= noiseSeconds)
        noise = noiseDB() < quietDB ? NoiseVerdict::quiet : NoiseVerdict::noisy;
}

void ArtistSetup::resetPeak() {
    peakDB = std::nullopt;
    nowDB = std::nullopt;
    if (phase() == LevelPhase::roomNoise) startRoomMeasurement();
}

void ArtistSetup::startRoomMeasurement() {
    phase = LevelPhase::roomNoise;
    noiseDB = std::nullopt;
    noiseStart_.reset();
    noise = NoiseVerdict::listening;
}

} // namespace zv
