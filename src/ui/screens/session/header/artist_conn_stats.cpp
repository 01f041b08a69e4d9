#include "ui/screens/session/header/artist_conn_stats.h"

#include "runtime/numbers.h"
#include "session/model/session_model.h"
#include "ui/screens/session/header/link_status.h"

namespace zv::ArtistConnStats {
namespace {

std::optional<int> narrowed(std::optional<std::int64_t> figure) {
    return figure ? truncateIfFits<int>(static_cast<double>(*figure)) : std::nullopt;
}

ZVLinkTone toneOf(const ZVRGB& dot) {
    if (dot == ZVVantrell::ok) return ZVLinkTone::ok;
    return dot == ZVVantrell::amber ? ZVLinkTone::amber : ZVLinkTone::quiet;
}

void addStatus(ZVConnStats& stats, const SessionModel& model, const L10n& t) {
    if (const auto text = LinkStatus::status(model, t)) {
        stats.tone = text->tone;
        stats.status = text->pill;
    } else {
        const LinkStatus::Look look = LinkStatus::look(model, t);
        stats.tone = toneOf(look.dot);
        stats.status = look.text;
    }
}

void addSession(ZVConnStats& stats, const SessionModel& model) {
    if (model.linked()) {
        stats.encrypted = model.keySecured();
        stats.rttMs = model.linkMeasure().rttMs;
        stats.lossPct = model.talk->lossPct;
    }
    if (model.keyMismatch()) stats.encrypted = false;
    if (const auto& format = model.format()) {
        stats.sampleRate = narrowed(format->sampleRate);
        stats.bits = narrowed(format->bits);
    }
    stats.savedTake = model.savedTake();
}

void addEngine(ZVConnStats& stats, const DIRuzozoStats& engine) {
    stats.node = engine.node;
    if (engine.node) stats.path = "relay chain";
    stats.proto = ZVConnStatsTransport::name(engine.transport);
    stats.bufferMs = engine.marginMs;
    if (engine.sampleRate) stats.sampleRate = narrowed(engine.sampleRate);
    stats.bufferFrames = narrowed(engine.bufferFrames);
    if (engine.plcPackets) stats.playbackCodec = "Opus";
    stats.resend = engine.resendBlocks;
    stats.substituted = engine.plcPackets;
}

} // namespace

void addVideo(Extra& extra, const ZVVLinkStats& video) {
    const auto positive = [](double value) { return value > 0 ? std::optional(value) : std::nullopt; };
    if (video.sendKbps > 0 || video.sendWidth > 0) {
        extra.videoSend =
            ZVConnStats::Video{.width = video.sendWidth, .height = video.sendHeight, .kbps = positive(video.sendKbps)};
    }
    if (video.framesReceived != 0) {
        extra.videoRecv = ZVConnStats::Video{
            .codec = video.codec.isEmpty() ? std::nullopt : std::optional(video.codec),
            .width = video.recvWidth,
            .height = video.recvHeight,
            // A report that does not say gives -1.
            .fps = video.fps >= 0 ? std::optional(video.fps) : std::nullopt,
            .kbps = positive(video.recvKbps),
        };
    }
}

ZVConnStats snapshot(const SessionModel& model, const Extra& extra, ZVLang lang) {
    ZVConnStats stats;
    addStatus(stats, model, L10n(lang));
    addSession(stats, model);
    if (extra.engine) addEngine(stats, *extra.engine);
    if (extra.node) {
        stats.node = extra.node;
        stats.path = extra.node->contains('>') ? "relay chain" : "relay";
    }
    stats.downKbps = extra.downKbps;
    stats.upKbps = extra.upKbps;
    stats.videoSend = extra.videoSend;
    stats.videoRecv = extra.videoRecv;
    stats.app = extra.app;
    stats.driver = extra.driver;
    stats.au = extra.au;
    return stats;
}

} // namespace zv::ArtistConnStats
