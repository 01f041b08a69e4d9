#include "base/status/conn_stats_rows.h"

#include "base/status/figures.h"
#include "runtime/text.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zv::ZVConnStatsRows {
namespace {

constexpr double kKilo = 1000;

QString joined(const QStringList& parts) {
    return parts.isEmpty() ? dash : parts.join(" · ");
}

QString count(std::optional<std::int64_t> value) {
    return value ? QString::number(*value) : dash;
}

QString decimal(std::optional<double> value, const char* unit = "") {
    return value ? num(*value, 1) + unit : dash;
}

QString megabits(std::optional<double> kbps) {
    return kbps ? num(*kbps / kKilo, *kbps >= kKilo ? 1 : 2) : dash;
}

QString onOrOff(std::optional<bool> flag) {
    if (!flag) return dash;
    return *flag ? "on" : "off";
}

} // namespace

std::map<QString, QString> values(const ZVConnStats& stats) {
    return {
        {"status", stats.status.isEmpty() ? dash : stats.status},
        {"node", stats.node.value_or(dash)},
        {"protocol", stats.proto.value_or(dash)},
        {"path", stats.path.value_or(dash)},
        {"encryption", onOrOff(stats.encrypted)},
        {"rtt", ms(stats.rttMs)},
        {"jitter", decimal(stats.jitterMs, " ms")},
        {"loss", decimal(stats.lossPct, " %")},
        {"rate", rate(stats.downKbps, stats.upKbps)},
        {"buffer", ms(stats.bufferMs)},
        {"target", ms(stats.targetMs)},
        {"format", format(stats)},
        {"layout", layout(stats)},
        {"playback", playback(stats)},
        {"voice", stats.voice.value_or(dash)},
        {"recovery", recovery(stats)},
        {"video.send", video(stats.videoSend, false)},
        {"video.recv", video(stats.videoRecv, true)},
        {"versions", versions(stats)},
    };
}

std::optional<BufferBar> bufferBar(const ZVConnStats& stats) {
    constexpr double kSmallestScaleMs = 100;
    constexpr double kHeadroom = 1.2;
    if (!stats.bufferMs || !std::isfinite(*stats.bufferMs) || *stats.bufferMs < 0) return std::nullopt;

    const double scale = std::max({kSmallestScaleMs, 2 * stats.targetMs.value_or(0), kHeadroom * *stats.bufferMs});
    BufferBar bar{*stats.bufferMs / scale};
    if (stats.targetMs) bar.target = std::min(1.0, *stats.targetMs / scale);
    return bar;
}

QString num(double value, int digits) {
    QString text = formatText("%.*f", digits, value);
    if (digits == 1 && text.endsWith(".0")) text.chop(2);
    return text;
}

QString ms(std::optional<double> value) {
    const auto whole = wholeNumberText(value);
    return whole ? *whole + " ms" : dash;
}

QString rate(std::optional<double> downKbps, std::optional<double> upKbps) {
    if (!downKbps && !upKbps) return dash;
    return megabits(downKbps) + " / " + megabits(upKbps) + " Mb";
}

QString format(const ZVConnStats& stats) {
    QStringList parts;
    if (stats.sampleRate > 0) parts << num(*stats.sampleRate / kKilo, 1) + " kHz";
    if (stats.bits > 0) parts << count(stats.bits) + "-bit";
    if (stats.bufferFrames > 0) parts << "buf " + count(stats.bufferFrames);
    return joined(parts);
}

QString layout(const ZVConnStats& stats) {
    if (!stats.outMs && !stats.inMs && !stats.mode) return dash;
    return joined({"out " + ms(stats.outMs), "in " + ms(stats.inMs), stats.mode.value_or(dash)});
}

QString playback(const ZVConnStats& stats) {
    if (!stats.playbackCodec) return dash;
    if (*stats.playbackCodec == ZVConnStats::kUncompressed) return "PCM · lossless";
    if (!stats.playbackKbps) return *stats.playbackCodec;
    return *stats.playbackCodec + ' ' + count(stats.playbackKbps) + " kbps";
}

QString recovery(const ZVConnStats& stats) {
    if (!stats.resend && !stats.substituted && !stats.gaps) return dash;
    return joined(
        {"resend " + count(stats.resend), "substituted " + count(stats.substituted), "gaps " + count(stats.gaps)});
}

QString video(const std::optional<ZVConnStats::Video>& direction, bool drop) {
    if (!direction) return dash;
    const bool sized = direction->width > 0 && direction->height > 0;
    QStringList parts{direction->codec.value_or(dash),
                      sized ? count(direction->width) + "×" + count(direction->height) : dash,
                      decimal(direction->fps) + " fps", megabits(direction->kbps) + " Mbps"};
    if (drop) parts << "drop " + decimal(direction->dropPct, " %");
    return joined(parts);
}

QString versions(const ZVConnStats& stats) {
    return joined({stats.app.value_or(dash), "driver " + stats.driver.value_or(dash), "AU " + stats.au.value_or(dash)});
}

} // namespace zv::ZVConnStatsRows
