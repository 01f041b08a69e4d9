#include "base/status/conn_stats_report.h"

#include "base/status/conn_stats_rows.h"

#include <QRegularExpression>
#include <QStringList>

namespace zv::ZVConnStatsCopy {
namespace {

struct ScrubRule {
    const char* pattern;
    const char* replacement;
};

/// The order matters: a link goes whole before its parts could match, and a path before it looks like a token.
constexpr ScrubRule kScrubRules[] = {
    {R"((?i)\b[a-z][a-z0-9+.-]*://\S+)", "[link]"},
    {R"((?i)\b(bearer|token|secret|key|password|access|refresh|auth)\b\s*[:=]?\s*\S+)", R"(\1 [hidden])"},
    {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[email]"},
    {R"((?:~|/(?:Users|Volumes|private|var|tmp|Library|Applications|home|root|media|mnt|run))/\S*)", "[file]"},
    {R"(\b[0-9a-fA-F]{16,}\b)", "[hidden]"},
    {R"(\b[A-Za-z0-9+/_-]{24,}={0,2})", "[hidden]"},
    {R"(\b(?:\d{1,3}\.){3}\d{1,3}(?::\d+)?\b)", "[addr]"},
    {R"((?i)\b[a-z0-9-]+(?:\.[a-z0-9-]+)+\.[a-z]{2,}:\d+\b)", "[addr]"},
};

} // namespace

const std::map<QString, QString>& labels() {
    static const std::map<QString, QString> table{
        {"status", "Status"},         {"node", "Node"},
        {"protocol", "Protocol"},     {"path", "Path"},
        {"encryption", "Encryption"}, {"rtt", "RTT"},
        {"jitter", "Jitter"},         {"loss", "Loss"},
        {"rate", "Down / Up"},        {"buffer", "Playback buffer"},
        {"target", "Target D"},       {"format", "Format"},
        {"layout", "Layout"},         {"playback", "Playback"},
        {"voice", "Voice"},           {"recovery", "Recovery"},
        {"video.send", "Video send"}, {"video.recv", "Video receive"},
        {"versions", "Versions"},
    };
    return table;
}

QString text(const ZVConnStats& stats, const ZVConnStatsLog& log, const QString& title, double at) {
    QStringList lines{title + " — Connection Stats · " + ZVConnStatsLog::clock(at)};
    const auto values = ZVConnStatsRows::values(stats);
    for (const char* key : ZVConnStatsRows::keys) lines << labels().at(key) + ": " + values.at(key);

    lines << "" << "Events:";
    for (const auto& event : log.events()) lines << ZVConnStatsLog::clock(event.at) + "  " + event.text;
    if (log.events().empty()) lines << ZVConnStatsRows::dash;
    return scrub(lines.join('\n'));
}

QString scrub(QString text) {
    for (const ScrubRule& rule : kScrubRules) {
        text.replace(QRegularExpression(rule.pattern, QRegularExpression::UseUnicodePropertiesOption),
                     rule.replacement);
    }
    return text;
}

} // namespace zv::ZVConnStatsCopy
