#include "ui/kit/settings/updates_state.h"

#include "runtime/numbers.h"

#include <QDateTime>

#include <unicode/datefmt.h>
#include <unicode/simpletz.h>

#include <memory>

namespace zv {
namespace {

QDateTime momentOf(double secondsSince1970, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(saturate<qint64>(secondsSince1970 * 1000), zone);
}

/// Qt has no medium date style.
QString mediumDateAndTime(const QDateTime& moment, const QString& localeID) {
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(localeID.toLatin1().constData())));
    if (!format) return moment.toString("yyyy-MM-dd HH:mm");

    format->setTimeZone(icu::SimpleTimeZone(moment.offsetFromUtc() * 1000, u"local"));
    icu::UnicodeString text;
    format->format(static_cast<UDate>(moment.toMSecsSinceEpoch()), text);
    return QString::fromUtf16(text.getBuffer(), text.length());
}

} // namespace

QString ZVUpdatesStrings::text(const ZVUpdatesLine& line, double now, const QTimeZone& zone) const {
    using Case = ZVUpdatesLine::Case;
    switch (line.which) {
    case Case::checked: {
        const QDateTime moment = momentOf(line.date, zone);
        if (moment.date() == momentOf(now, zone).date())
            return QString(checkedToday).replace("{t}", moment.toString("HH:mm"));
        return QString(checkedOn).replace("{d}", mediumDateAndTime(moment, localeID));
    }
    case Case::available: return QString(line.automatic ? available : availableManual).replace("{v}", line.version);
    case Case::never: return never;
    case Case::checking: return checking;
    case Case::off: return off;
    case Case::failed: return failed;
    }
    return {};
}

} // namespace zv
