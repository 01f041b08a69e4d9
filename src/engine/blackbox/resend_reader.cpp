/// Finding the frames that the producer asks for: in the segment files, and in the capture ring as a last resort.

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/open_segment.h"
#include "engine/util/cycle_code.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

namespace zv {

using namespace blackbox;

namespace {

constexpr int kMaxPiecesPerTurn = 256;
constexpr int kMaxNotYetPerTurn = 8;
constexpr std::int64_t kNotYet = 0;

/// A result as `zv_rsv_done` takes it; nothing when this place does not hold the frames.
using Lookup = std::optional<std::int64_t>;

struct Wanted {
    SessionKey key;
    std::uint64_t firstTag;
    std::span<float> samples;

    [[nodiscard]] std::uint64_t frames() const { return samples.size() / kStereo; }
};

std::int64_t missing(std::uint64_t frames) {
    return -static_cast<std::int64_t>(frames);
}

bool isAnswer(const Lookup& result) {
    return result && *result != kNotYet && *result != kResendWait;
}

/// `openFile` is the descriptor of the segment being written, or -1 for a closed one.
Lookup readRun(DiskCalls& calls, const zv_bbseg& segment, int openFile, std::uint64_t firstFrame,
               std::span<float> samples) {
    os::FileDescriptor closedFile;
    if (openFile < 0) {
        closedFile = openAudioInTime(calls, segment);
        if (!closedFile)
            return errno == ENOENT && isFolderThereInTime(calls, folderOf(segment.path)) ? Lookup() : kResendWait;
    }
    const std::int64_t frames = readFrames(calls, closedFile ? closedFile.get() : openFile, firstFrame, samples);
    if (frames != 0) return frames < 0 ? kResendWait : frames;
    return closedFile ? missing(samples.size() / kStereo) : kNotYet;
}

Lookup rt_from_seg(DiskCalls& calls, const zv_bbseg& segment, int openFile, const Wanted& wanted) {
    for (const Span& span : segment.spans) {
        const TagScale scale = segment.scaleOf(span);
        const std::uint64_t cardFrame = scale.frameOf(wanted.firstTag);
        const zv_range reach = segment.reachOf(span);
        if (span.key != wanted.key || !scale.reaches(wanted.firstTag) || !reach.contains(cardFrame)) continue;
        if (segment.gapsOverflowed) return missing(wanted.frames());

        const std::uint64_t frame = cardFrame - segment.c0;
        if (frame >= segment.frames) {
            if (openFile >= 0) return kNotYet;
            continue;
        }
        const std::uint64_t inSpan = std::min(reach.to - cardFrame, wanted.frames());
        std::uint64_t run = std::min(inSpan, segment.frames - frame);
        for (const zv_range& gap : segment.gaps) {
            if (gap.contains(frame)) return missing(std::min(gap.to - frame, inSpan));
            if (gap.from > frame) run = std::min(run, gap.from - frame);
        }
        return readRun(calls, segment, openFile, frame, wanted.samples.first(run * kStereo));
    }
    return std::nullopt;
}

/// How many of the wanted frames lie before the next that a file holds: a "no" must not cover the start of a remnant.
std::uint64_t framesBeforeNextHeld(zv_bb& box, const Wanted& wanted) {
    std::uint64_t frames = wanted.frames();
    const auto stopAt = [&](const zv_bbseg& segment) {
        for (const Span& span : segment.spans) {
            const std::uint64_t firstHeld = segment.scaleOf(span).tagOf(segment.reachOf(span).from);
            if (span.key == wanted.key && firstHeld > wanted.firstTag)
                frames = std::min(frames, firstHeld - wanted.firstTag);
        }
    };
    for (const zv_bbseg& segment : box.inventory) {
        if (!segment.gone) stopAt(segment);
    }
    if (box.writer.isOpen()) stopAt(describeOpenSegment(box));
    return frames;
}

Lookup readFromRing(zv_bb& box, const Wanted& wanted) {
    const TakeRecord& take = *box.take;
    const std::uint32_t cardEpoch = take.cardEpoch.load();
    const std::vector<SessionEntry>& entries = sessionsOfCardEpoch(box, cardEpoch);
    const auto entry = std::ranges::find(entries, wanted.key, &SessionEntry::key);
    if (entry == entries.end()) return std::nullopt;

    const zv_range session{entry->takeStart, entry + 1 == entries.end() ? kNoUpperBound : entry[1].takeStart};
    const std::uint64_t epochStart = take.captureStart.load();
    const zv_range held = session.clippedTo({epochStart, take.captureNext.load()});
    const TagScale scale(entry->deltaB, take.compensation);
    const std::uint64_t frame = scale.frameOf(wanted.firstTag);
    const auto isIntact = [&] {
        return take.captureNext.load() - frame <= take.safeRingFrames() && take.captureStart.load() == epochStart &&
               take.cardEpoch.load() == cardEpoch;
    };
    if (!scale.reaches(wanted.firstTag) || !held.contains(frame) || !isIntact()) return std::nullopt;

    const std::uint64_t frames = std::min(held.to - frame, wanted.frames());
    zv_fring_read(take.ring, frame, wanted.samples.first(frames * kStereo));
    // The copy is done before the callback's positions are read again, or they could vouch for slots read after.
    std::atomic_thread_fence(std::memory_order_acquire);
    return isIntact() ? Lookup(frames) : std::nullopt;
}

} // namespace

std::int64_t zv_bb_read_tags(zv_bb& box, SessionKey key, std::uint64_t firstTag, std::uint32_t frames,
                             std::span<float> samples, bool& fromRing) {
    fromRing = false;
    if (frames == 0) return kNotYet;
    if (!key.isSession()) return missing(frames);
    const Wanted wanted{key, firstTag, samples.first(std::min(frames, ResendBlock::kMaxFrames) * kStereo)};

    const Lookup inOpenSegment = box.writer.isOpen()
                                     ? rt_from_seg(box.calls, describeOpenSegment(box), box.writer.file.get(), wanted)
                                     : std::nullopt;
    if (isAnswer(inOpenSegment)) return *inOpenSegment;

    bool waiting = inOpenSegment == kResendWait || box.folders.anyMissing();
    for (const zv_bbseg& segment : box.inventory) {
        const Lookup result = segment.gone ? std::nullopt : rt_from_seg(box.calls, segment, -1, wanted);
        if (isAnswer(result)) return *result;
        waiting |= result == kResendWait;
    }

    if (const Lookup inRing = readFromRing(box, wanted)) {
        fromRing = true;
        return *inRing;
    }
    if (inOpenSegment == kNotYet) return kNotYet;
    return waiting ? kResendWait : missing(framesBeforeNextHeld(box, wanted));
}

ZV_TURN_CODE void zv_bb_resend_serve(zv_bb& box, zv_rsv& queue, double now) {
    std::array<float, kStereo * ResendBlock::kMaxFrames> samples;
    int notYet = 0;
    for (int served = 0; served < kMaxPiecesPerTurn && notYet < kMaxNotYetPerTurn; ++served) {
        const std::optional<ResendPiece> piece = zv_rsv_take(queue);
        if (!piece) return;
        bool fromRing = false;
        const std::int64_t result = zv_bb_read_tags(box, piece->key, piece->firstTag, piece->frames, samples, fromRing);
        zv_rsv_done(queue, *piece, result, samples, fromRing, now);
        if (result == kNotYet) ++notYet;
    }
}

} // namespace zv
