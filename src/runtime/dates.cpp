#include "runtime/dates.h"

#include "runtime/numbers.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

namespace zv {

std::optional<double> parseRfc3339(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(\A(?<year>\d{4})-(?<month>\d\d)-(?<day>\d\d)T(?<hour>\d\d):(?<minute>\d\d):(?<second>\d\d)(?<fraction>\.\d+)?)"
        R"((?:Z|(?<sign>[+-])(?<zoneHour>[01]\d|2[0-3]):(?<zoneMinute>[0-5]\d))\z)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;

    const auto field = [&](QStringView name) { return match.capturedView(name).toInt(); };
    const QDate date(field(u"year"), field(u"month"), field(u"day"));
    const QTime time(field(u"hour"), field(u"minute"), field(u"second"));
    if (!date.isValid() || !time.isValid()) return std::nullopt;

    const int zoneSign = match.capturedView(u"sign") == u"-" ? -1 : 1;
    const int zoneSeconds = zoneSign * (field(u"zoneHour") * 3600 + field(u"zoneMinute") * 60);
    const double fraction = parseReal(match.capturedView(u"fraction")).value_or(0);
    return static_cast<double>(QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - zoneSeconds) + fraction;
}

QString formatRfc3339(double secondsSince1970, DatePrecision precision) {
    constexpr qint64 kFirstMs = -62'135'596'800'000;
    constexpr qint64 kLastMs = 253'402'300'799'999;
    const qint64 milliseconds = std::clamp(saturateRounded<qint64>(secondsSince1970 * 1000), kFirstMs, kLastMs);
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)
        .toString(precision == DatePrecision::seconds ? Qt::ISODate : Qt::ISODateWithMs);
}

} // namespace zv
