#include "services/talk/session/sdp_edits.h"

#include <QStringList>

#include <arpa/inet.h>

#include <cstdint>

namespace zv {
namespace {

const QString kLineEnd = "\r\n";

QString nameOf(const QString& parameter) {
    return parameter.section('=', 0, 0).trimmed();
}

QString withSpeechParameters(const QString& parameters) {
    const QStringList ours = {"stereo=0", "sprop-stereo=0", "useinbandfec=1", "usedtx=0", "maxaveragebitrate=48000"};
    QStringList kept;
    for (const QString& parameter : parameters.split(';')) {
        const bool replaced = std::ranges::count(ours, nameOf(parameter), nameOf) > 0;
        if (!replaced && !parameter.trimmed().isEmpty()) kept << parameter.trimmed();
    }
    return (kept + ours).join(';');
}

std::optional<QString> opusPayloadType(const QStringList& lines) {
    const QString prefix = "a=rtpmap:";
    std::optional<QString> type;
    for (const QString& line : lines) {
        const qsizetype end = line.indexOf(" opus/48000");
        if (line.startsWith(prefix) && end >= 0) type = line.left(end).mid(prefix.size());
    }
    return type;
}

bool ipv4Allowed(std::uint32_t address, const CandidatePolicy& policy) {
    const auto within = [address](std::uint32_t first, std::uint32_t second, int prefixBits) {
        return (address ^ (first << 24 | second << 16)) >> (32 - prefixBits) == 0;
    };
    if (within(127, 0, 8)) return policy.allowLoopback;
    // Tunnels' made-up addresses, link-local ones and carriers' shared ones lead nowhere.
    if (within(198, 18, 15) || within(169, 254, 16) || within(100, 64, 10)) return false;
    if (within(10, 0, 8) || within(172, 16, 12) || within(192, 168, 16)) return policy.allowLAN;
    return true;
}

bool hostAllowed(const QString& address, const CandidatePolicy& policy) {
    const std::string text = address.toStdString();
    if (in_addr v4{}; inet_pton(AF_INET, text.c_str(), &v4) == 1) return ipv4Allowed(ntohl(v4.s_addr), policy);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    const bool global = (v6.s6_addr[0] & 0xE0) == 0x20;
    return IN6_IS_ADDR_LOOPBACK(&v6) ? policy.allowLoopback : global;
}

} // namespace

QString zvt_opus(const QString& sdp) {
    QStringList lines = sdp.split(kLineEnd);
    const auto type = opusPayloadType(lines);
    if (!type) return sdp;
    const QString prefix = "a=fmtp:" + *type + ' ';
    for (QString& line : lines) {
        if (line.startsWith(prefix)) line = prefix + withSpeechParameters(line.mid(prefix.size()));
    }
    return lines.join(kLineEnd);
}

bool zvt_cand_ok(const QString& candidate, const CandidatePolicy& policy) {
    constexpr qsizetype addressField = 4;
    constexpr qsizetype typeField = 7;
    const QStringList fields = candidate.split(' ');
    if (fields.size() <= typeField) return false;
    return fields[typeField] != "host" || hostAllowed(fields[addressField], policy);
}

QString zvt_sdp_filter(const QString& sdp, const CandidatePolicy& policy) {
    QStringList lines = sdp.split(kLineEnd);
    lines.removeIf([&](const QString& line) { return line.startsWith("a=candidate:") && !zvt_cand_ok(line, policy); });
    return lines.join(kLineEnd);
}

QString zvt_twcc(const QString& sdp) {
    bool anyVideo = false;
    bool inVideo = false;
    bool extension = false;
    bool feedback = false;
    for (const QString& line : sdp.split(kLineEnd)) {
        if (line.startsWith("m=")) inVideo = line.startsWith("m=video");
        if (!inVideo) continue;
        anyVideo = true;
        extension = extension || (line.startsWith("a=extmap:") && line.contains("transport-wide-cc"));
        feedback = feedback || (line.startsWith("a=rtcp-fb:") && line.endsWith(" transport-cc"));
    }
    if (!anyVideo) return "нет видео";
    return QString("extmap %1, rtcp-fb %2").arg(extension ? "да" : "НЕТ", feedback ? "да" : "НЕТ");
}

} // namespace zv
