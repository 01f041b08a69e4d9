#include "tools/rehearse/take_report.h"

#include "engine/blackbox/caf_file.h"
#include "engine/session/core/minus_gap_log.h"
#include "os/files.h"
#include "runtime/json.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::rehearsal {
namespace {

using nlohmann::json;
using Say = std::function<void(const std::string&)>;

constexpr std::uint32_t kChannels = 2;

/// By tag, from the first of a take.
using HeldFrames = std::vector<std::optional<Frame>>;

using WaveFile = std::unique_ptr<SNDFILE, decltype(&sf_close)>;

WaveFile newWave(const std::filesystem::path& path, std::uint32_t rate) {
    SF_INFO format{
        .samplerate = static_cast<int>(rate), .channels = kChannels, .format = SF_FORMAT_WAV | SF_FORMAT_FLOAT};
    return {sf_open(path.c_str(), SFM_WRITE, &format), sf_close};
}

bool writeSamples(const WaveFile& file, std::span<const float> samples) {
    const auto frames = static_cast<sf_count_t>(samples.size() / kChannels);
    return file && sf_writef_float(file.get(), samples.data(), frames) == frames;
}

bool writeWave(const std::filesystem::path& path, std::span<const float> samples, std::uint32_t rate) {
    return writeSamples(newWave(path, rate), samples);
}

/// The producer's copy of the latest session, a part at a time: the whole of a session of hours would not fit in
/// memory at once.
bool writeSessionWave(const std::filesystem::path& path, const standin::Producer& producer,
                      const standin::Producer::TakeProgress& session) {
    constexpr std::uint64_t kPartFrames = std::uint64_t{1} << 20;
    const WaveFile file = newWave(path, session.rate);
    bool written = file != nullptr;
    for (std::uint64_t from = session.t0; written && from < session.t0 + session.frames; from += kPartFrames)
        written = writeSamples(file, producer.take(session.session, {from, from + kPartFrames}).samples);
    return written;
}

/// Adds what one lossless file holds of the tags, by its side file. It is read as the application's next start
/// reads it: a file that a kill left open holds the audio up to its end, whatever its header and side file say.
void readSegment(const std::filesystem::path& path, const json& span, const json& sidecar, zv_range tags,
                 HeldFrames& held) {
    const std::optional<CafFile> file = zv_caf_open_read(path.string());
    if (!file || file->channels != kChannels) return;
    const auto skipped = span.at("from_frame").get<std::int64_t>();
    const std::int64_t firstTag = sidecar.at("c0").get<std::int64_t>() + skipped - sidecar.value("C", std::int64_t{0}) -
                                  span.at("delta_b").get<std::int64_t>();
    // The frames of the file that carry the take's tags.
    const std::int64_t from =
        std::max<std::int64_t>(skipped, static_cast<std::int64_t>(tags.from) - firstTag + skipped);
    const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(file->frames),
                                                   static_cast<std::int64_t>(tags.to) - firstTag + skipped);
    if (from >= to) return;
    std::vector<float> samples(static_cast<std::size_t>(to - from) * kChannels);
    const std::int64_t read = blackbox::readFrames(file->file.get(), static_cast<std::uint64_t>(from), samples);
    for (std::int64_t frame = 0; frame < read; ++frame) {
        const auto tag = static_cast<std::uint64_t>(firstTag + from + frame - skipped);
        held[tag - tags.from] = Frame{samples[frame * kChannels], samples[frame * kChannels + 1]};
    }
}

/// The performer's own copy of a take, from the blackbox's lossless files and their side files.
HeldFrames heldFrames(const std::filesystem::path& folder, std::uint64_t session, zv_range tags) {
    HeldFrames held(tags.length());
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) return held;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.path().extension() != ".caf") continue;
        std::filesystem::path sidecarPath = entry.path();
        const json sidecar =
            json::parse(os::readFile(sidecarPath.replace_extension(".json")).value_or("{}"), nullptr, false);
        if (sidecar.is_discarded()) continue;
        for (const json& span : sidecar.value("sessions", json::array())) {
            if (span.value("session", std::uint64_t{0}) == session)
                readSegment(entry.path(), span, sidecar, tags, held);
        }
    }
    return held;
}

/// What reached the producer at a tag; none where nothing has arrived, also inside the take.
std::optional<Frame> producerFrame(const standin::TakeAssembly& producer, std::uint64_t tag) {
    const std::vector<zv_range>& received = producer.received.ranges;
    const auto after = std::ranges::upper_bound(received, tag, {}, &zv_range::from);
    if (after == received.begin() || std::prev(after)->to <= tag) return std::nullopt;
    const std::size_t at = (tag - producer.t0) * kChannels;
    return Frame{producer.samples[at], producer.samples[at + 1]};
}

/// The same bits in both frames.
bool sameBits(Frame one, Frame other) {
    return std::bit_cast<std::array<std::uint32_t, 2>>(one) == std::bit_cast<std::array<std::uint32_t, 2>>(other);
}

/// In tenths of a second; what would round to none of them, in frames.
std::string seconds(std::uint64_t frames, std::uint32_t rate) {
    if (frames > 0 && frames < rate / 20) return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f s", rate == 0 ? 0.0 : static_cast<double>(frames) / rate);
    return text.data();
}

std::string decibels(int tenths) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%+.1f dB", tenths / 10.0);
    return text.data();
}

/// The gain at which a frame of the take is the backing track's, the same for both sides; none where it is not,
/// and 1 where both are silent. A card that rounds its input to 24 bits leaves up to half a step of that.
std::optional<double> gainOver(Frame take, Frame track) {
    constexpr double kStep = 1.0 / (1 << 23);
    constexpr double kLoudest = 4; // above the mix's highest Music level
    const double power = double(track[0]) * track[0] + double(track[1]) * track[1];
    if (power == 0) return take[0] == 0 && take[1] == 0 ? std::optional(1.0) : std::nullopt;
    const double gain = (double(take[0]) * track[0] + double(take[1]) * track[1]) / power;
    // Silence where the track sounds is no level of the mix: the microphone was off, or the take lost it.
    if (gain <= 0 || gain > kLoudest) return std::nullopt;
    for (std::size_t side = 0; side < kChannels; ++side) {
        if (std::abs(take[side] - gain * track[side]) > kStep + 1e-6 * std::abs(track[side])) return std::nullopt;
    }
    return gain;
}

bool within(const std::map<std::pair<std::uint64_t, std::int64_t>, std::int64_t>& intervals, std::uint64_t session,
            std::uint64_t tag) {
    const auto tagValue = static_cast<std::int64_t>(tag);
    for (auto found = intervals.lower_bound({session, 0}); found != intervals.end() && found->first.first == session;
         ++found) {
        if (found->first.second <= tagValue && tagValue < found->second) return true;
    }
    return false;
}

bool inside(const zv_rsg& set, std::uint64_t tag) {
    const auto after = std::ranges::upper_bound(set.ranges, tag, {}, &zv_range::from);
    return after != set.ranges.begin() && std::prev(after)->to > tag;
}

Lacking lackingOf(const standin::TakeAssembly& producer, zv_range tags, const HeldFrames& held) {
    Lacking result;
    // One past the last frame that the application sent or kept: it captured every frame before it.
    std::uint64_t capturedEnd = tags.from;
    std::uint64_t missing = 0;
    for (std::uint64_t tag = tags.from; tag < tags.to; ++tag) {
        const bool kept = held[tag - tags.from].has_value();
        if (producerFrame(producer, tag)) {
            capturedEnd = tag + 1;
            continue;
        }
        ++missing;
        if (kept) {
            capturedEnd = tag + 1;
            ++result.inBlackbox;
        }
    }
    result.neverCaptured = tags.to - capturedEnd;
    result.lost = missing - result.inBlackbox - result.neverCaptured;
    return result;
}

/// What the application still holds of a take at the end, and how the take compares with what the card played.
struct TakeEnd {
    std::uint64_t notArrived = 0; ///< At the producer.
    Lacking lacking;
    std::uint64_t held = 0;
    std::uint64_t heldUnconfirmed = 0;
    CardComparison card;
};

TakeEnd takeEnd(const standin::TakeAssembly& producer, zv_range tags, const HeldFrames& held, const zv_rs* acknowledged,
                const standin::PerformerView& performer, const standin::Producer::PerformerGaps& gaps, bool simulated) {
    TakeEnd result{.lacking = lackingOf(producer, tags, held)};
    result.card.gapsUnknown = gaps.frontier == core::MinusGapLog::kOverflowed;
    // Where the backing track had not arrived in time the card played silence, as the performer's STAT says, and
    // then faded the track back in.
    const standin::HeardTrack heard = simulated ? standin::heard(standin::testSignal, tags.from, tags.length(),
                                                                 producer.rate, gaps.silent, gaps.unplaced)
                                                : standin::HeardTrack();
    const std::vector<float>& played = heard.samples;
    for (std::uint64_t tag = tags.from; tag < tags.to; ++tag) {
        const std::optional<Frame> copy = producerFrame(producer, tag);
        if (!copy) ++result.notArrived;
        if (held[tag - tags.from]) {
            ++result.held;
            if (!acknowledged || !zv_rs_covers(*acknowledged, tag, tag + 1)) ++result.heldUnconfirmed;
        }
        // What never arrived is said as lacking, not as other than what the card played.
        if (!simulated || !copy) continue;
        const bool microphoneOff = within(performer.microphoneOff, producer.session, tag);
        const std::size_t offset = (tag - tags.from) * kChannels;
        if (inside(gaps.silent, tag))
            result.card.addWithoutTrack(*copy, microphoneOff);
        else if (inside(heard.unjudged, tag))
            result.card.addUnjudged();
        else
            result.card.add(*copy, Frame{played[offset], played[offset + 1]}, microphoneOff);
    }
    return result;
}

void sayOfTake(const standin::StudioTransport::Take& take, zv_range tags, const std::optional<BlackboxCopy>& copy,
               const TakeEnd& end, std::uint32_t rate, bool simulated, const Say& say) {
    const std::string name = "take " + std::to_string(take.number) + ": ";
    say(name + seconds(tags.length(), rate) + (take.confirmed ? ", confirmed" : ", never confirmed") +
        end.lacking.said(rate));
    if (copy && copy->equal()) {
        say(name + "the producer's copy equals the blackbox's bit for bit");
    } else if (copy) {
        std::string line =
            name +
            (copy->differing == 0 ? "the producer's copy equals the blackbox's bit for bit where both hold it: "
                                  : "the producer's copy differs from the blackbox's: ") +
            "it held " + seconds(copy->held, rate) + " of it";
        if (copy->differing > 0) line += ", " + std::to_string(copy->differing) + " frames of them other";
        // Frames that never reached the producer are not other: the blackbox keeps them to send again.
        if (copy->notAtProducer > 0)
            line += ", " + std::to_string(copy->notAtProducer) + " frames of them never reached the producer";
        say(line);
    }
    say(name + (end.held == 0 ? "the blackbox holds none of it any more"
                              : "the blackbox still holds " + seconds(end.held, rate) + " of it, " +
                                    (end.heldUnconfirmed == 0 ? "all confirmed"
                                                              : seconds(end.heldUnconfirmed, rate) + " unconfirmed")));
    if (simulated) say(end.card.said(take.number, rate));
}

} // namespace

void CardComparison::addWithoutTrack(Frame take, bool microphoneOff) {
    if (take[0] == 0 && take[1] == 0) {
        ++silentForWantOfTrack;
        return;
    }
    ++differing;
    if (microphoneOff) ++differingWhereMicrophoneOff;
}

void CardComparison::add(Frame take, Frame track, bool microphoneOff) {
    const std::optional<double> gain = gainOver(take, track);
    if (!gain) {
        ++differing;
        if (microphoneOff)
            ++differingWhereMicrophoneOff;
        else if (take[0] == 0 && take[1] == 0)
            ++differingSilent;
    } else if (std::abs(*gain - 1) > 1e-5) {
        ++atOtherLevels[static_cast<int>(std::lround(200 * std::log10(*gain)))];
    }
}

std::string CardComparison::said(int take, std::uint32_t rate) const {
    // Levels that the mix held, and the frames of the fades between them.
    std::vector<std::pair<std::uint64_t, int>> held;
    std::uint64_t fading = 0;
    for (const auto& [level, frames] : atOtherLevels) {
        if (frames >= rate / 100)
            held.emplace_back(frames, level);
        else
            fading += frames;
    }
    std::ranges::sort(held, std::greater());
    std::string levels;
    for (const auto& [frames, level] : held)
        levels += (levels.empty() ? "" : ", ") + decibels(level) + " in " + seconds(frames, rate);
    if (fading > 0)
        levels += (levels.empty() ? "" : ", ") + std::string("fading between levels in ") + seconds(fading, rate);
    std::string atLevels = levels.empty() ? "" : "the backing track at the mix's Music level, " + levels;
    // What the card played without the backing track is part of what it played, and said as such.
    if (silentForWantOfTrack > 0) {
        atLevels += (atLevels.empty() ? "" : "; ") + std::string("silence in ") + seconds(silentForWantOfTrack, rate) +
                    ", where by the performer's account the backing track had not arrived in time";
    }
    if (unjudged > 0) {
        atLevels += (atLevels.empty() ? "" : "; ") + std::string("not judged in ") + seconds(unjudged, rate) +
                    ", where the card faded the track back in after a gap or the performer only counted its gaps";
    }

    const std::string name = "take " + std::to_string(take) + ": ";
    // Silence where it named no gap may be silence it played, in a gap that its account could not hold.
    const std::string unknownGaps =
        gapsUnknown ? "; not judged as played, as the performer's account of its gaps overflowed" : "";
    if (differing == 0) {
        return name + "it equals what the simulated card played" + (atLevels.empty() ? "" : ": " + atLevels) +
               unknownGaps;
    }
    std::string why;
    if (differingWhereMicrophoneOff > 0) {
        why = differingWhereMicrophoneOff == differing
                  ? ", all where the microphone was off"
                  : ", " + seconds(differingWhereMicrophoneOff, rate) + " of it where the microphone was off";
    }
    // Such as the backing track that never arrived though later frames did: the card played silence there, and
    // the performer names it as no gap.
    if (differingSilent > 0) {
        const char* account = gapsUnknown ? " of it silence where the performer's account of its gaps overflowed"
                                          : " of it silence that the performer's account names as no gap";
        why += differingSilent == differing ? std::string(", all") + account
                                            : ", " + seconds(differingSilent, rate) + account;
    }
    return name + "it differs from what the simulated card played in " + seconds(differing, rate) + why +
           (atLevels.empty() ? "" : "; elsewhere it is " + atLevels) + unknownGaps;
}

std::string Lacking::said(std::uint32_t rate) const {
    const std::pair<std::uint64_t, const char*> parts[] = {
        {neverCaptured,
         "at its end, which the application never captured for it as its session ended before the take did"},
        {inBlackbox, "held by the blackbox to send again"},
        {lost, "lost"},
    };
    std::vector<std::string> named;
    for (const auto& [frames, what] : parts) {
        if (frames > 0) named.push_back(seconds(frames, rate) + " " + what);
    }
    if (named.empty()) return "";
    const std::string lacks = "; the producer lacks " + seconds(total(), rate) + " of it";
    if (named.size() == 1) {
        for (const auto& [frames, what] : parts) {
            if (frames > 0) return lacks + ", all " + what;
        }
    }
    std::string said = lacks + ": ";
    for (std::size_t part = 0; part < named.size(); ++part) said += (part == 0 ? "" : "; ") + named[part];
    return said;
}

Lacking lacking(const std::filesystem::path& folder, const standin::TakeAssembly& producer, zv_range tags) {
    return lackingOf(producer, tags, heldFrames(folder, producer.session, tags));
}

BlackboxCopy blackboxCopy(const std::filesystem::path& folder, const standin::TakeAssembly& producer, zv_range tags) {
    const HeldFrames held = heldFrames(folder, producer.session, tags);
    BlackboxCopy copy{.frames = tags.length()};
    for (std::uint64_t tag = tags.from; tag < tags.to; ++tag) {
        const std::optional<Frame>& frame = held[tag - tags.from];
        if (!frame) continue;
        ++copy.held;
        const std::optional<Frame> atProducer = producerFrame(producer, tag);
        if (!atProducer)
            ++copy.notAtProducer;
        else if (!sameBits(*frame, *atProducer))
            ++copy.differing;
    }
    return copy;
}

std::uint64_t blackboxHolds(const std::filesystem::path& folder, std::uint64_t session, zv_range tags) {
    const HeldFrames held = heldFrames(folder, session, tags);
    return static_cast<std::uint64_t>(std::ranges::count_if(held, [](const auto& frame) { return frame.has_value(); }));
}

TakeJudgement judgeTake(const std::filesystem::path& folder, std::uint64_t session, zv_range tags,
                        const ProducerPiece& piece, std::uint64_t pieceFrames, const CardPlayed& played,
                        const standin::PerformerView& performer) {
    TakeJudgement judgement{.blackbox = {.frames = tags.length()}};
    judgement.card.gapsUnknown = played.gaps.frontier == core::MinusGapLog::kOverflowed;
    if (tags.to == kNoUpperBound) return judgement;
    const HeldFrames held = heldFrames(folder, session, tags);
    pieceFrames = std::max<std::uint64_t>(pieceFrames, 1);
    for (std::uint64_t from = tags.from; from < tags.to; from += pieceFrames) {
        const zv_range part{from, std::min(tags.to, from + pieceFrames)};
        const standin::TakeAssembly copy = piece(part);
        const standin::HeardTrack card = standin::heard(played.track, part.from, part.length(), played.rate,
                                                        played.gaps.silent, played.gaps.unplaced);
        for (std::uint64_t tag = part.from; tag < part.to; ++tag) {
            const std::optional<Frame> atProducer = producerFrame(copy, tag);
            if (const std::optional<Frame>& kept = held[tag - tags.from]) {
                ++judgement.blackbox.held;
                if (!atProducer)
                    ++judgement.blackbox.notAtProducer;
                else if (!sameBits(*kept, *atProducer))
                    ++judgement.blackbox.differing;
            }
            if (!atProducer) {
                ++judgement.notArrived;
                continue;
            }
            const bool microphoneOff = within(performer.microphoneOff, session, tag);
            const std::size_t offset = (tag - part.from) * kChannels;
            if (inside(played.gaps.silent, tag))
                judgement.card.addWithoutTrack(*atProducer, microphoneOff);
            else if (inside(card.unjudged, tag))
                judgement.card.addUnjudged();
            else
                judgement.card.add(*atProducer, Frame{card.samples[offset], card.samples[offset + 1]}, microphoneOff);
        }
    }
    return judgement;
}

TakeJudgement judgeTake(const std::filesystem::path& folder, const standin::Producer& producer, std::uint64_t session,
                        zv_range tags, const standin::PerformerView& performer) {
    const std::uint32_t rate = producer.takeProgress().rate;
    return judgeTake(
        folder, session, tags, [&](zv_range part) { return producer.take(session, part); }, rate,
        {.track = standin::testSignal, .gaps = producer.performerGaps(), .rate = rate}, performer);
}

void reportTakes(standin::Studio& studio, const standin::StudioTransport& transport,
                 const std::map<std::int64_t, BlackboxCopy>& atConfirmation, const std::filesystem::path& results,
                 bool simulated, const Say& say) {
    const standin::PerformerView performer = studio.producer().performer();
    const standin::Producer::PerformerGaps gaps = studio.producer().performerGaps();
    const standin::Producer::TakeProgress session = studio.producer().takeProgress();
    if (session.frames == 0) {
        say("the producer received nothing of the session");
        return;
    }
    const std::filesystem::path whole = results / "producer-session.wav";
    if (!writeSessionWave(whole, studio.producer(), session)) say("could not write " + whole.string());
    say("the producer's copy of the whole session is in " + whole.string() + " (" +
        seconds(session.frames, session.rate) + (session.whole ? "" : ", with gaps") + ")");
    if (transport.takes().empty()) say("the studio recorded no take");

    for (const standin::StudioTransport::Take& take : transport.takes()) {
        const standin::TakeAssembly producer = studio.producer().take(take.session, take.tags);
        zv_range tags = take.tags;
        if (tags.to == kNoUpperBound) tags.to = std::max(producer.end(), tags.from);
        const auto acknowledged = transport.acknowledged().find(take.session);
        const TakeEnd end = takeEnd(producer, tags, heldFrames(results / "blackbox", take.session, tags),
                                    acknowledged == transport.acknowledged().end() ? nullptr : &acknowledged->second,
                                    performer, gaps, simulated);

        const std::filesystem::path wave = results / ("take-" + std::to_string(take.number) + ".wav");
        const std::uint64_t first = std::clamp(tags.from, producer.t0, producer.end()) - producer.t0;
        const std::uint64_t last = std::clamp(tags.to, producer.t0, producer.end()) - producer.t0;
        const std::span<const float> samples(producer.samples.data() + first * kChannels, (last - first) * kChannels);
        say(writeWave(wave, samples, producer.rate) ? "take " + std::to_string(take.number) + " is in " + wave.string()
                                                    : "could not write " + wave.string());
        // A take that was never confirmed stays in the blackbox, and compares as it is there now.
        std::optional<BlackboxCopy> copy;
        if (const auto confirmed = atConfirmation.find(take.number); confirmed != atConfirmation.end())
            copy = confirmed->second;
        else if (!take.confirmed)
            copy = blackboxCopy(results / "blackbox", producer, tags);
        sayOfTake(take, tags, copy, end, producer.rate, simulated, say);
    }
}

} // namespace zv::rehearsal
