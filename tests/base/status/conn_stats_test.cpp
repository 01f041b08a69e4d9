#include "base/status/conn_byte_rate.h"
#include "base/status/conn_stats_history.h"
#include "base/status/conn_stats_report.h"
#include "base/status/conn_stats_rows.h"
#include "base/status/installed_versions.h"
#include "os/files.h"
#include "support/qt/spin.h"

#include <QDateTime>

#include <cmath>

#include <gtest/gtest.h>

namespace zv {
namespace {

const double kAfternoon = double(QDateTime({2026, 3, 14}, {14, 3, 27}).toSecsSinceEpoch());

TEST(ConnStatsReport, ListsEveryRowAndEvent) {
    const ZVConnStats stats{.status = "Good",
                            .node = "fra",
                            .proto = ZVConnStatsTransport::name(4),
                            .encrypted = true,
                            .rttMs = 41.5,
                            .jitterMs = 3.04,
                            .lossPct = 0.5,
                            .downKbps = 2000,
                            .upKbps = 999,
                            .bufferMs = 1e300,
                            .targetMs = NAN,
                            .sampleRate = 44100,
                            .bits = 24,
                            .bufferFrames = 256,
                            .outMs = 6,
                            .playbackCodec = "Opus",
                            .playbackKbps = 128,
                            .resend = 3,
                            .gaps = 0,
                            .videoSend = ZVConnStats::Video{.width = 0, .height = 720},
                            .videoRecv = ZVConnStats::Video{"H264", 1280, 720, 30, 1200, 0.5},
                            .app = "1.4.2"};
    ZVConnStatsLog log;
    log.add("gaps +1 (1)", ZVConnStatsLog::Kind::warn, kAfternoon - 7);

    EXPECT_EQ(ZVConnStatsCopy::text(stats, log, "Doveda", kAfternoon), R"(Doveda — Connection Stats · 14:03:27
Status: Good
Node: fra
Protocol: Zuvura · UDP
Path: —
Encryption: on
RTT: 42 ms
Jitter: 3 ms
Loss: 0.5 %
Down / Up: 2 / 1.00 Mb
Playback buffer: —
Target D: —
Format: 44.1 kHz · 24-bit · buf 256
Layout: out 6 ms · in — · —
Playback: Opus 128 kbps
Voice: —
Recovery: resend 3 · substituted — · gaps 0
Video send: — · — · — fps · — Mbps
Video receive: H264 · 1280×720 · 30 fps · 1.2 Mbps · drop 0.5 %
Versions: 1.4.2 · driver — · AU —

Events:
14:03:20  gaps +1 (1))");
}

TEST(ConnStatsReport, HoldsNoAddressTokenOrUserName) {
    const std::pair<const char*, const char*> cases[] = {
        {"zolvane://join?invite=nika@example.org#00ff", "[link]"},
        {"Token: nika", "Token [hidden]"},
        {"nika@example.org", "[email]"},
        {"/home/nika/Takes ~/nika /media/nika/SSD /run/media/nika/SSD /mnt/nika", "[file] [file] [file] [file] [file]"},
        {"0123456789abcdef", "[hidden]"},
        {"bmlrYS1uaWthLW5pa2EtbmlrYS1u==", "[hidden]"},
        {"192.0.2.7 192.0.2.7:443 fra.relay.example.org:443", "[addr] [addr] [addr]"},
    };
    for (const auto& [secret, scrubbed] : cases) {
        ZVConnStatsLog log;
        log.add(secret, ZVConnStatsLog::Kind::info, kAfternoon);
        const QStringList lines = ZVConnStatsCopy::text({.node = secret}, log, "Doveda", kAfternoon).split('\n');
        EXPECT_EQ(lines[2], QString("Node: ") + scrubbed);
        EXPECT_EQ(lines.last(), QString("14:03:27  ") + scrubbed);
    }
}

TEST(ConnStatsLog, DerivesEventsFromChanges) {
    ZVConnStatsLog log;
    ZVConnStats stats{.encrypted = true, .playbackCodec = "PCM", .substituted = 4, .gaps = 2, .savedTake = 2};
    log.feed(stats, 0);
    stats = {.node = "fra",
             .proto = "QUIC",
             .path = "relay",
             .encrypted = false,
             .playbackCodec = "Opus",
             .playbackKbps = 96,
             .substituted = 7,
             .gaps = 1,
             .savedTake = 3,
             .savedTakeGapMs = 120};
    log.feed(stats, 1);
    log.feed(stats, 2);
    stats.playbackKbps = 128;
    stats.savedTake = 4;
    stats.savedTakeGapMs = 0;
    log.feed(stats, 3);

    QStringList events;
    for (const auto& event : log.events())
        events << QStringList{"info ", "warn ", "good "}[int(event.kind)] + event.text;
    EXPECT_EQ(events, (QStringList{"info — → QUIC", "info node: — → fra", "info path: relay fra",
                                   "warn playback PCM · lossless → Opus 96 kbps", "warn substituted +3 (7)",
                                   "warn take 3 saved · gaps 120 ms", "warn encryption off",
                                   "info playback Opus 96 kbps → Opus 128 kbps", "good take 4 saved · 0 gaps"}));

    for (int i = 0; i < 60; ++i) log.add("more", ZVConnStatsLog::Kind::info, i);
    EXPECT_EQ(log.events().front().at, 10);
}

TEST(ConnStatsHistory, KeepsRecentValuesAndChartsThemWithGaps) {
    using Series = ZVConnStatsHistory::Series;
    ZVConnStatsHistory history;
    for (int i = 0; i < 4; ++i) history.add({.rttMs = 1000});
    EXPECT_FALSE(history.rttSpread(40, 20));
    for (int i = 0; i < 120; ++i) history.add({.rttMs = i % 2 ? 40 : 45, .lossPct = INFINITY, .upKbps = 300});
    EXPECT_EQ(history.series(Series::rate), ZVConnStatsHistory::Values(120, 300));
    EXPECT_EQ(history.series(Series::loss), ZVConnStatsHistory::Values(120));
    EXPECT_EQ(history.rttSpread(45, 20), 2.5);

    using Segments = std::vector<ZVConnStatsHistory::Segment>;
    EXPECT_EQ(ZVConnStatsHistory::path({1, {}, 2, 4}, 119, 10, 0), (Segments{{{116, 8}}, {{118, 6}, {119, 2}}}));
    EXPECT_EQ(ZVConnStatsHistory::path({0, 5}, 119, 10, 0, 0), (Segments{{{118, 10}, {119, 0}}}));
}

TEST(ConnStatsRows, ScalesTheBufferBarToTargetAndFill) {
    const auto bar = ZVConnStatsRows::bufferBar({.bufferMs = 150, .targetMs = 200});
    EXPECT_EQ(bar->fill, 0.375);
    EXPECT_EQ(bar->target, 0.5);
    EXPECT_EQ(ZVConnStatsRows::bufferBar({.bufferMs = 40})->fill, 0.4);
    EXPECT_FALSE(ZVConnStatsRows::bufferBar({.bufferMs = -1}));
}

TEST(ConnByteRate, MeasuresOverItsWindowAndStartsAgainWithTheEngine) {
    ZVConnByteRate meter(2);
    EXPECT_FALSE(meter.feed(0, 0, 0));
    meter.feed(9000, 0, 1);
    meter.feed(10000, 500, 2);
    const auto rates = meter.feed(11000, 1000, 3);
    EXPECT_EQ(rates->down, 8);
    EXPECT_EQ(rates->up, 4);
    EXPECT_FALSE(meter.feed(100, 2000, 4));
}

TEST(InstalledVersions, FindsThePlugInInTheUsersHome) {
    EXPECT_FALSE(ZVInstalledVersions::driver());
    ASSERT_FALSE(os::writeFileAtomically((ZVInstalledVersions::auPaths().last() + "/Contents/Info.plist").toStdString(),
                                         "<plist><dict><key>CFBundleVersion</key><string>212</string></dict></plist>"));
    EXPECT_EQ(ZVInstalledVersions::au(), "212");
}

} // namespace
} // namespace zv
