#include "services/camera/link/cam_host_only.h"

#include "runtime/numbers.h"

#include <QStringList>

#include <array>

namespace zv::CamHostOnly {
namespace {

// The fields of "candidate:FOUNDATION COMPONENT TRANSPORT PRIORITY ADDRESS PORT typ TYPE".
constexpr qsizetype kAddressField = 4;
constexpr qsizetype kTypeKeywordField = 6;
constexpr qsizetype kTypeField = 7;

using Octets = std::array<std::uint64_t, 4>;

std::optional<Octets> parseIPv4(const QString& address) {
    const QStringList fields = address.split('.');
    Octets octets{};
    if (fields.size() != std::ssize(octets)) return std::nullopt;
    for (std::size_t index = 0; index < octets.size(); ++index) {
        const auto octet = parseUnsigned(fields[static_cast<qsizetype>(index)]);
        if (!octet || *octet > 255) return std::nullopt;
        octets[index] = *octet;
    }
    return octets;
}

} // namespace

bool addressOK(const QString& address, bool loopback) {
    const auto octets = parseIPv4(address);
    if (!octets) return false;
    const std::uint64_t second = (*octets)[1];
    switch (octets->front()) {
    case 127: return loopback;
    case 10: return true;
    case 172: return second >= 16 && second <= 31;
    case 192: return second == 168;
    default: return false;
    }
}

bool candidateOK(const QString& line, bool loopback) {
    const QStringList fields = (line.startsWith("a=") ? line.mid(2) : line).split(' ', Qt::SkipEmptyParts);
    return fields.size() > kTypeField && fields.front().startsWith("candidate:") &&
           fields[kTypeKeywordField] == "typ" && fields[kTypeField] == "host" &&
           addressOK(fields[kAddressField], loopback);
}

// WebRTC ends a line at a bare line feed too, so the filter must.
QString filterSDP(const QString& sdp, bool loopback) {
    QStringList lines = sdp.split('\n');
    lines.removeIf([loopback](const QString& line) {
        return line.startsWith("a=candidate:") && !candidateOK(line.trimmed(), loopback);
    });
    return lines.join('\n');
}

std::optional<Json> filter(Json message, bool loopback) {
    if (message.contains("candidate") && !candidateOK(jsonText(message, "candidate").value_or(QString()), loopback)) {
        return std::nullopt;
    }
    if (const auto sdp = jsonText(message, "sdp")) message["sdp"] = filterSDP(*sdp, loopback);
    return std::optional<Json>(std::in_place, std::move(message));
}

} // namespace zv::CamHostOnly
