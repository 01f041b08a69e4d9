#include "ui/screens/session/header/header_texts.h"

#include "ui/kit/chrome/header_info.h"

#include <cmath>

namespace zv {
namespace {

QString routeName(const TalkRoute& route, const L10n& t) {
    if (route.kind == TalkRoute::Kind::unknown) return t(PK::pro_talk_wait);
    if (route.kind == TalkRoute::Kind::direct) return t(PK::pro_talk_direct);
    return route.relayName.isEmpty() ? t(PK::pro_talk_relay) : t(PK::pro_talk_relay_via, {{"proto", route.relayName}});
}

} // namespace

QString FormatText::text(const SessionFormat& format, const L10n& t) {
    QStringList parts{t(PK::pro_khz, {{"khz", t.number(static_cast<double>(format.sampleRate) / 1000, 1)}})};
    if (format.bits) parts << t(PK::pro_bits, {{"bits", QString::number(*format.bits)}});
    return ZVHeaderInfoRules::join(parts << tempo(format, t));
}

QString FormatText::tempo(const SessionFormat& format, const L10n& t) {
    return format.bpm ? t(PK::pro_bpm, {{"bpm", t.number(*format.bpm, 1)}}) : QString();
}

QString TalkRouteText::text(const TalkStatus& status, const L10n& t) {
    if (status.link == TalkLink::none) return t(PK::pro_talk_none);
    QStringList parts{routeName(status.route, t)};
    if (status.rttMs && *status.rttMs >= 0) parts << t(PK::pro_ms, {{"ms", t.number(std::round(*status.rttMs), 0)}});
    return ZVHeaderInfoRules::join(parts);
}

} // namespace zv
