#include "base/status/disk_copy.h"

#include "base/language/kit_catalog.h"
#include "runtime/numbers.h"

#include <algorithm>
#include <cmath>

namespace zv::ZVDiskCopy {
namespace {

using Kind = ZVDiskWarning::Kind;
using Place = ZVDiskWarning::Place;

constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kGigabyte = 1e9;
constexpr double kMegabyte = 1e6;

QString diskText(const QString& name, ZVLang lang, const Placeholders& values = {}) {
    return ZVKitCatalog::text("disk." + name, lang, values);
}

QString wholeUnits(std::int64_t bytes, double unit) {
    return QString::number(std::llround(std::max(0.0, double(bytes)) / unit));
}

QString titleName(const ZVDiskReport& report, ZVLinkRole role) {
    if (report.offline) return "title.offline";
    if (role == ZVLinkRole::artist) return "title.disk";
    return report.place == Place::project ? "title.project" : "title.systemNoProject";
}

} // namespace

QString duration(double seconds, ZVLang lang) {
    const bool inHours = seconds >= 2 * kHour;
    const auto count = saturate<qint64>(std::max(0.0, seconds) / (inHours ? kHour : kMinute));
    return diskText(inHours ? "hours" : "minutes", lang, {{"n", QString::number(count)}});
}

QString used(const ZVDiskSpace& space, ZVLang lang) {
    // In whole gigabytes a disk under one would read "0 of 0".
    const bool small = space.total < std::int64_t(kGigabyte);
    const double unit = small ? kMegabyte : kGigabyte;
    return diskText(small ? "usedMB" : "used", lang,
                    {{"used", wholeUnits(space.used(), unit)}, {"total", wholeUnits(space.total, unit)}});
}

QString hours(const ZVDiskSpace& space, std::optional<int> sampleRate, ZVLang lang) {
    return diskText("recording", lang, {{"time", duration(space.recordSeconds(sampleRate), lang)}});
}

QString title(const ZVDiskReport& report, ZVLinkRole role, ZVLang lang) {
    const QString volume =
        report.volume.isEmpty() ? QString() : ' ' + diskText("quoted", lang, {{"name", report.volume}});
    return diskText(titleName(report, role), lang, {{"vol", volume}});
}

ZVLinkStatusText status(const ZVDiskWarning& warning, ZVLang lang) {
    const auto line = [&](const QString& name) {
        return diskText(name, lang, {{"time", duration(warning.seconds, lang)}});
    };
    const QString place = rawValue(warning.place);
    const bool ofRecordings = warning.place == Place::recordings;

    switch (warning.kind) {
    case Kind::low:
        return {ZVLinkState::diskLow, ZVLinkTone::amber, line("low.pill"),
                line(warning.seconds > 0 ? "low.line1" : "low.line1NoTime"), line("low." + place)};
    case Kind::full:
        return {ZVLinkState::diskFull, ZVLinkTone::red, line("full.pill"), line("full.line1"), line("full." + place)};
    case Kind::offline:
        return {ZVLinkState::diskOffline, ZVLinkTone::amber, line("offline.pill"),
                line(ofRecordings ? "offline.recordings" : "offline.project"),
                line(ofRecordings ? "offline.toSystem" : "offline.reconnect")};
    case Kind::journalOff:
        return {ZVLinkState::journalOff, ZVLinkTone::amber, line("journal.pill"), line("journal.line1"),
                line("journal.line2")};
    }
    Q_UNREACHABLE();
}

ZVLinkStatusText refused(ZVDiskWarning::Place place, double neededGB, ZVLang lang) {
    const QString needed = QString::number(neededGB);
    return {ZVLinkState::diskFull, ZVLinkTone::red, diskText("full.pill", lang), diskText("refused.line1", lang),
            diskText("refused." + rawValue(place), lang, {{"n", needed}})};
}

} // namespace zv::ZVDiskCopy
