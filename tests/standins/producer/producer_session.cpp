// What the stand-in producer does by itself, always under its lock.

#include "engine/session/core/minus_gap_log.h"
#include "engine/session/core/performer_status.h"
#include "engine/session/core/producer_status.h"
#include "standins/producer/producer.h"

#include <array>
#include <tuple>

namespace zv::standin {

void Producer::step() {
    readLeftLinks();
    link_->setRolling(switches_.rolling);
    link_->pump(0);
    if (!link_->isLinked() || !switches_.speaks) return;
    if (helloWaits_ && switches_.welcomes) welcome(*readHello({.payload = view_.helloPayload}));

    const Ticks now = zv_now();
    if (statusInterval_.isDue(now)) sendStatus(now);
    if (!welcomed_) return;
    streamMinus(now);
    sendNotebookLines();
    if (recoveryInterval_.isDue(now)) recoverTakes();
}

void Producer::readLeftLinks() {
    for (LeftLink& left : left_) {
        left.end->setRolling(switches_.rolling);
        left.end->pump(0);
    }
    // Down, one would call the old relay again; it goes instead, as it does once a dead relay has had its time.
    const Ticks now = zv_now();
    std::erase_if(left_, [now](const LeftLink& left) { return !left.end->isLinked() || now >= left.until; });
}

void Producer::onLinkUp() {
    zv_nd_connected(diagnostics_, zv_now());
}

void Producer::onLinkDown(unsigned link) {
    // The end of a link that the producer has left is seen in `readLeftLinks`.
    if (link != linksOpened_) return;
    helloWaits_ = false;
    welcomed_ = false;
    zv_nt_link(notebook_, false);
}

void Producer::onFrame(const zv_frame& frame) {
    const Ticks now = zv_now();
    switch (frame.type) {
    case FrameType::hello: return onHello(frame);
    case FrameType::take: return onTake(frame, welcomed_ ? std::optional(view_.session) : std::nullopt, *takeParts_);
    case FrameType::rsdata: return onResent(frame);
    case FrameType::binv: return onTagsReported(readInventory(frame), &TakeStore::offered);
    case FrameType::control: return onControl(frame);
    case FrameType::bye:
        ++view_.byes;
        view_.sessionLeft = view_.session;
        return;
    case FrameType::pong:
        if (const double roundTripMs = zv_nd_pong(diagnostics_, now, frame); roundTripMs >= 0)
            view_.roundTripsMs.push_back(roundTripMs);
        return;
    case FrameType::stat: zv_nd_stat_rx(diagnostics_, now, frame); return onStat(frame);
    case FrameType::rsnone: {
        zv_tagset none;
        const bool valid = zv_dec_tagset(frame, FrameType::rsnone, none) == 0;
        return onTagsReported(valid ? std::optional(none) : std::nullopt, &TakeStore::notHeld);
    }
    case FrameType::ping: return answerPing(*link_, frame, now);
    default: ++view_.unreadableFrames;
    }
}

void Producer::onLeftFrame(LeftLink& link, const zv_frame& frame) {
    switch (frame.type) {
    case FrameType::hello: return; // Nobody is welcomed where the producer no longer is.
    case FrameType::take:
        ++view_.takeFramesOnLeftLinks[link.number];
        return onTake(frame, link.session, *link.takeParts);
    case FrameType::ping: return answerPing(*link.end, frame, zv_now());
    default: return onFrame(frame);
    }
}

void Producer::answerPing(LinkEnd& link, const zv_frame& frame, Ticks now) {
    if (!switches_.speaks) return;
    std::array<std::uint8_t, 64> pong{};
    link.send(kClassService, ByteView(pong).first(zv_nd_pong_reply(diagnostics_, pong, 0, now, frame)));
}

void Producer::onHello(const zv_frame& frame) {
    view_.helloPayload.assign(frame.payload.begin(), frame.payload.end());
    helloWaits_ = readHello(frame).has_value();
    if (!helloWaits_) ++view_.unreadableFrames;
}

void Producer::welcome(const zv_hello& hello) {
    helloWaits_ = false;
    if (hello.rate != options_.rate) {
        ++view_.rateRefusals;
        link_->send(kClassControl, rateRejectFrame(options_.rate));
        return;
    }

    const Ticks now = zv_now();
    const bool resumes = sessionOpen_ && hello.resumeSession == view_.session;
    ++(resumes ? view_.sessionsResumed : view_.sessionsOpened);
    if (!resumes) {
        view_.session = (os::randomU64() >> 24) + 1;
        takes_.insert_or_assign(view_.session,
                                TakeStore(view_.session, minus_.beginSession(now), options_.rate, takeFolder_));
    }
    sessionOpen_ = welcomed_ = true;
    minus_.beginLink(options_.opus && (hello.codecs & ZV_CODEC_OPUS));
    link_->transport().ks_allowed = (hello.caps & options_.caps & ZV_CAP_KO) != 0;
    link_->send(kClassControl,
                welcomeFrame({.session = view_.session,
                              .rate = options_.rate,
                              .delayFrames = static_cast<std::uint32_t>(options_.delaySeconds * options_.rate),
                              .epoch = epoch_,
                              .check = 1,
                              .caps = options_.caps,
                              .codecs = options_.codecs,
                              .jitterFrames = static_cast<std::uint32_t>(options_.jitterSeconds * options_.rate)}));
    // The first block goes the reliable way: both sides take its index for the session's t0.
    if (!resumes) link_->send(kClassControl, minus_.nextFrame(now).value());
    link_->send(kClassControl, controlFrame(bytesEvent("name", options_.name)));
    if (recordingTake_) link_->send(kClassControl, controlFrame(numberEvent("rec_on", *recordingTake_)));
    zv_nt_link(notebook_, true);
    sendStatus(now);
}

void Producer::endSession(std::uint32_t byeReason) {
    link_->send(kClassControl, byeFrame(byeReason));
    welcomed_ = false;
    if (byeReason != kByeNewEpoch) return;
    sessionOpen_ = false;
    ++epoch_;
}

void Producer::streamMinus(Ticks now) {
    while (const auto frame = minus_.nextFrame(now)) {
        if (switches_.sendsMinus) link_->send(kClassMinus, *frame, now + ticksFromSeconds(options_.jitterSeconds));
    }
}

void Producer::sendStatus(Ticks now) {
    using namespace core::producer_stat;
    constexpr double kFixedPointOne = 65536;
    std::array<std::uint64_t, clickRunning + 1> extras{};
    zv_nd_fill(diagnostics_, now, extras, 0);
    extras[reportsTransport] = 1;
    extras[rolling] = switches_.rolling;
    extras[gridAnchor] = options_.firstIndex;
    extras[gridPeriod] = static_cast<std::uint64_t>(options_.rate * 60 * kFixedPointOne / options_.beatsPerMinute);
    extras[clickPeriod] = static_cast<std::uint64_t>(-1); // No click record.
    link_->send(kClassService, statFrame({}, extras));
    link_->send(kClassService, frameOf(FrameType::ping, asBytes(std::span(&now, 1))));
    zv_nd_ping_sent(diagnostics_, now);
}

void Producer::sendNotebookLines() {
    const std::string_view waiting = zv_nt_out(notebook_).substr(0, kMaxControlValueBytes);
    const std::string_view lines = waiting.substr(0, waiting.rfind('\n') + 1);
    if (lines.empty()) return;
    link_->send(kClassControl, controlFrame(bytesEvent("nts", lines)));
    zv_nt_out_done(notebook_, lines.size());
}

void Producer::onControl(const zv_frame& frame) {
    zv_ctl_msg message;
    if (zv_dec_ctl(frame, message) != 0) {
        ++view_.unreadableFrames;
    } else if (message.name == "nts") {
        zv_nt_rx(notebook_, asText(message.data));
    } else {
        view_.noteControl(message);
    }
}

void Producer::onStat(const zv_frame& frame) {
    view_.noteStat(frame);
    // The performer's report of the gaps in what it played: the frontier, the gaps it names as pairs, then those
    // it only counts, with the first one's start and the largest end.
    namespace at = performer_stat;
    constexpr std::size_t kFrontier = at::gapFrontier, kListed = at::gapsListed, kPairs = at::firstListedGap,
                          kMaxListed = std::tuple_size_v<decltype(core::MinusGapLog::Report::listed)>,
                          kFurther = at::furtherGaps, kFirst = at::furtherGapsFrom, kLargestEnd = at::furtherGapsTo;
    constexpr std::int64_t kOverflowed = core::MinusGapLog::kOverflowed;
    const std::vector<std::uint64_t>& values = view_.statExtras;
    PerformerGaps& gaps = performerGaps_;
    if (values.size() <= kLargestEnd || gaps.frontier == kOverflowed) return;
    const auto frontier = static_cast<std::int64_t>(values[kFrontier]);
    if (frontier == kOverflowed || values[kListed] > kMaxListed) {
        gaps.frontier = kOverflowed;
        return;
    }
    for (std::size_t gap = 0; gap < values[kListed]; ++gap) {
        const std::uint64_t from = values[kPairs + 2 * gap];
        static_cast<void>(zv_rsg_add(gaps.silent, from, from + values[kPairs + 2 * gap + 1]));
    }
    if (values[kFurther] > 0) static_cast<void>(zv_rsg_add(gaps.unplaced, values[kFirst], values[kLargestEnd]));
    // A set that could not take a gap leaves it unknown.
    if (gaps.silent.overflow > 0 || gaps.unplaced.overflow > 0) {
        gaps.frontier = kOverflowed;
        return;
    }
    gaps.frontier = std::max(gaps.frontier, frontier);
}

void Producer::onTake(const zv_frame& frame, std::optional<std::uint64_t> session, zv_pjoin& parts) {
    zv_audio_msg message;
    const bool readable = zv_dec_audio(frame, message) == 0;
    if (!switches_.hearsTake || !session) return;
    if (readable && message.partial && zv_pjoin_add(parts, FrameType::take, zv_audio_msg(message), message) != 1)
        return;

    const auto block = readable ? readTake(message) : std::nullopt;
    if (!block) {
        ++view_.unreadableFrames;
        return;
    }
    ++(message.codec == 0 ? view_.plainTakeBlocks : view_.packedTakeBlocks);
    takes_.at(*session).add(*block);
}

void Producer::onResent(const zv_frame& frame) {
    const auto block = readRsdata(frame);
    if (!block || !takes_.contains(block->session)) {
        ++view_.unreadableFrames;
        return;
    }
    TakeStore& take = takes_.at(block->session);
    take.add(*block);
    take.resentFrames += block->samples.size() / 2;
}

void Producer::onTagsReported(const std::optional<zv_tagset>& report, zv_rs TakeStore::* list) {
    if (!report) {
        ++view_.unreadableFrames;
    } else if (report->tags.count > 0) {
        // An inventory may name a session that an earlier producer opened.
        TakeStore& take =
            takes_.try_emplace(report->session, report->session, report->t0, options_.rate, takeFolder_).first->second;
        zv_rs_union(take.*list, report->tags);
    }
}

void Producer::recoverTakes() {
    for (const auto& [session, take] : takes_) {
        if (switches_.asksForGaps) sendTags(FrameType::rsreq, take, take.missing());
        if (!switches_.acknowledges) continue;
        zv_rs received;
        for (const zv_range& range : take.received.ranges) zv_rs_add(received, range.from, range.to);
        sendTags(FrameType::ack, take, received);
    }
}

void Producer::sendTags(FrameType type, const TakeStore& take, const zv_rs& tags) {
    if (tags.count == 0) return;
    link_->send(kClassControl,
                tagsetFrame(type, {.session = take.session, .t0 = take.t0, .epoch = epoch_, .tags = tags}));
}

void Producer::sendRange(FrameType type, std::uint64_t session, zv_range tags) {
    zv_rs set;
    zv_rs_add(set, tags.from, tags.to);
    sendTags(type, takes_.at(session), set);
}

} // namespace zv::standin
