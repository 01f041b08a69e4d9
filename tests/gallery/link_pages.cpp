#include "base/status/link_status.h"
#include "support/views/gallery.h"
#include "ui/kit/link/awdl_prompts.h"
#include "ui/kit/link/conn_stats_view.h"
#include "ui/kit/link/disk_bar.h"
#include "ui/kit/link/drop_overlay.h"
#include "ui/kit/link/link_status_view.h"
#include "ui/kit/link/net_badge.h"
#include "ui/kit/settings/settings_layout.h"

#include <cmath>

namespace zv {
namespace {

using test::GalleryPage;

ZVLang langOf(const GalleryPage& page) {
    return page.russian ? ZVLang::ru : ZVLang::en;
}

QWidget* framed(QWidget* content) {
    return new Panel(Plate{14, ZVVantrell::bg, ZVVantrell::lineStrong}, column({}, {content}));
}

ZVConnStats sessionAt(int tick) {
    const bool troubled = tick > 70 && tick < 80;
    ZVConnStats stats;
    stats.tone = troubled ? ZVLinkTone::amber : ZVLinkTone::ok;
    stats.status = troubled ? "Fair" : "Good";
    stats.node = "fra-2";
    stats.proto = ZVConnStatsTransport::name(4);
    stats.path = "relay";
    stats.encrypted = true;
    stats.rttMs = 38 + 4 * std::sin(tick * 0.7) + (troubled ? 45 : 0);
    stats.lossPct = troubled ? 1.6 : 0.1;
    stats.downKbps = 1480 + 90 * std::sin(tick * 0.3);
    stats.upKbps = 2310;
    stats.bufferMs = 84 + 7 * std::sin(tick * 0.4) - (troubled ? 40 : 0);
    stats.targetMs = 80;
    stats.sampleRate = 48000;
    stats.bits = 24;
    stats.bufferFrames = 128;
    stats.outMs = 5.3;
    stats.inMs = 4.1;
    stats.playbackCodec = "Opus";
    stats.playbackKbps = 256;
    stats.resend = tick > 75 ? 3 : 0;
    stats.substituted = 0;
    stats.gaps = 0;
    stats.videoSend = {"VP8", 1280, 720, 30, 1200, {}};
    stats.videoRecv = {"VP8", 1280, 720, 30, 1150, 0.2};
    stats.app = "1.0.0";
    return stats;
}

GALLERY_PAGE(Link, Status) {
    const ZVLang lang = langOf(page);
    const auto status = [&](ZVLinkState state, const ZVLinkStatusView::Options& options = {}) {
        return new ZVLinkStatusView(
            ZVLinkStatusCopy::text(state, ZVLinkRole::artist, lang, page.text("Mark", "Марк"), true), options);
    };
    page.section("Pills and the badge",
                 {status(ZVLinkState::good), status(ZVLinkState::fair, {.awdlOff = lang}), status(ZVLinkState::poor),
                  status(ZVLinkState::notSecured, {.showLines = false}),
                  status(ZVLinkState::peerOffline, {.showLines = false}), new ZVNetBadgeButton(lang, true, {}, {})});
    page.section("With lines", {status(ZVLinkState::reconnecting), status(ZVLinkState::noServer)});

    const auto disk = [lang](std::int64_t freeMB) {
        const ZVDiskReport report{
            .place = ZVDiskWarning::Place::recordings, .main = {}, .volume = "Takes", .system = {}};
        return sized(
            320, -1,
            new ZVDiskBar(report, ZVDiskSpace{freeMB * 1'000'000, 64'000'000'000}, ZVLinkRole::artist, lang, 48000));
    };
    page.section("Disk", {disk(41'000), disk(900), disk(200)});

    const auto drop = [&](const ZVDropInfo& info) {
        return sized(480, 200,
                     framed(new ZVDropOverlay(info, ZVLinkRole::artist, page.text("Mark", "Марк"), lang, [] {})));
    };
    page.section("Drop", {drop({}), drop({ZVDropReason::noInternet, 587})});
    page.section("Peer-to-peer Wi-Fi", {aligned(framed(new ZVAwdlSheet(lang, true, {}, {})), Qt::AlignTop),
                                        aligned(new ZVNetBadgePopover(lang, {}, [] {}), Qt::AlignTop)});
    page.section("Its setting", {sized(560, -1, new ZVSettingsCard({}, {new ZVAwdlSettingsRow(lang, {}, {})}))});
}

GALLERY_PAGE(Link, Statistics) {
    const auto view = [&page](int ticks, bool compact) {
        auto& model = page.keep<ZVConnStatsModel>("Gallery", [tick = 0]() mutable { return sessionAt(tick++); });
        for (int done = 0; done < ticks; ++done) model.tick();
        if (ticks > 0) model.note("Take 3 confirmed", ZVConnStatsLog::Kind::good);
        model.compact = compact;
        return aligned(framed(new ZVConnStatsView(model, {}, {})), Qt::AlignTop);
    };
    page.section("Full, empty and compact", {view(120, false), view(0, false), view(78, true)});
}

} // namespace
} // namespace zv
