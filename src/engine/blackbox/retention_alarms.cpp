/// What retention tells the log and the producer when it runs short of room and may not delete.

#include "engine/blackbox/retention_pass.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <utility>

namespace zv::blackbox {
namespace {

constexpr double kFewHours = 24;
constexpr double kEnoughHours = 26.4;
constexpr double kFloorAlarmSeconds = 3600;
constexpr double kFloorAllClearSeconds = 3960;
constexpr double kLimitRepeatSeconds = 60;

std::string localDayAndTime(double wallSeconds) {
    const auto time = saturatingCast<std::time_t>(wallSeconds);
    std::tm local{};
    std::array<char, 32> text{};
    if (::localtime_r(&time, &local) != nullptr) std::strftime(text.data(), text.size(), "%d.%m %H:%M", &local);
    return text.data();
}

std::int64_t tenths(double value) {
    return saturatingRound<std::int64_t>(value * 10);
}

} // namespace

void reportOrphans(zv_bb& box, const RetentionPass& pass) {
    const LevelTotals& levels = pass.levels;
    const double daysLeft = std::max(levels.firstOrphanTime - pass.wall, 0.0) / kDaySeconds;
    const std::uint64_t soonBytes = levels.soonOrphanedFrames * kFrameBytes;
    BlackboxFigures& figures = box.take->figures;
    figures.unconfirmedTakeMb = wholeMegabytes(levels.takeFrames * kFrameBytes);
    figures.daysToFirstOrphanTenths = levels.firstOrphanTime > 0 ? tenths(daysLeft) : -1;
    figures.soonOrphanedMb = wholeMegabytes(soonBytes);

    if (soonBytes == 0 || !box.retention.orphanWarning.raise(pass.wall, kDaySeconds)) return;
    zv_logf(box.log,
            "!!! ЧЁРНЫЙ ЯЩИК: сироты — %.1f мин неподтверждённых дублей (%.2f ГБ) сессий, о которых producer молчит, "
            "удалю с %s (через %.1f сут; срок %.0f сут с последней метки по сессии). Сохранить — подключить Studio "
            "этой сессии",
            box.seconds(levels.soonOrphanedFrames) / 60, gigabytes(soonBytes),
            localDayAndTime(levels.firstOrphanTime).c_str(), daysLeft, box.settings.takeKeepSeconds / kDaySeconds);
}

void reportHoursLeft(zv_bb& box, const RetentionPass& pass) {
    const double hours = box.recordingSeconds(pass.freeBytes) / kHourSeconds;
    box.take->figures.hoursLeftTenths = pass.freeBytes < 0 ? -1 : tenths(hours);
    if (pass.freeBytes < 0) return;

    Alarm& alarm = box.retention.freeHoursAlarm;
    if (hours < kFewHours && alarm.raise(pass.now, kHourSeconds)) {
        const std::uint64_t ringBytes = std::min(pass.levels.outsideFrames * kFrameBytes, box.settings.ringBytes);
        zv_logf(
            box.log,
            "!!! ЧЁРНЫЙ ЯЩИК: свободно на %.1f ч записи (%.2f ГБ при %.1f МБ/мин); неподтверждённых дублей %.2f ГБ — "
            "их не удаляю; вне дублей держу %.2f ГБ кольцом",
            hours, gigabytes(pass.freeBytes), megabytes(box.take->sampleRate * kFrameBytes * 60),
            gigabytes(pass.levels.takeFrames * kFrameBytes), gigabytes(ringBytes));
    } else if (hours >= kEnoughHours && std::exchange(alarm.on, false)) {
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: места снова на %.1f ч записи", hours);
    }
}

void updateFloorAlarm(zv_bb& box, const RetentionPass& pass) {
    if (!box.settings.floorOn) return;
    bool& alarm = box.retention.floorAlarm;
    const double secondsLeft = box.recordingSeconds(pass.freeBytes);
    const bool nothingToFree = !pass.anyTrimmable && pass.trims == 0;
    if (!alarm && pass.belowFloor && nothingToFree && secondsLeft < kFloorAlarmSeconds) {
        alarm = true;
        zv_logf(box.log,
                "!!! ЧЁРНЫЙ ЯЩИК: на диске осталось %.2f ГБ при полу %.2f ГБ, а в ящике %.2f ГБ только "
                "неподтверждённого — не стираю (удаляется только подтверждённое, или через %.0f сут); предупреждаю "
                "продюсера",
                gigabytes(pass.freeBytes), gigabytes(pass.floorBytes), gigabytes(pass.unconfirmedBytes),
                box.settings.sessionlessSeconds / kDaySeconds);
    } else if (alarm && (pass.freeBytes < 0 || secondsLeft >= kFloorAllClearSeconds)) {
        alarm = false;
        zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: места снова достаточно: свободно %.2f ГБ, пол %.2f ГБ",
                gigabytes(pass.freeBytes), gigabytes(pass.floorBytes));
    }
    box.take->setTrouble(trouble::kBelowFloor, alarm);
}

void updateLimitAlarm(zv_bb& box, const RetentionPass& pass) {
    Alarm& alarm = box.retention.limitAlarm;
    const std::uint64_t limit = box.settings.limitBytes;
    if (box.marks.byLevels || limit == 0) {
        alarm.on = false;
    } else if (pass.usedBytes >= limit && alarm.raise(pass.now, kLimitRepeatSeconds)) {
        zv_logf(box.log,
                "!!! ЧЁРНЫЙ ЯЩИК У ПРЕДЕЛА: %.2f ГБ при пределе %.2f ГБ, удалять нечего — неподтверждённых сегментов "
                "%.2f ГБ (моложе %.0f сут или идущей сессии — их не удаляю: продюсер не подтвердил, что у него всё "
                "цело); запись продолжается, пока есть место на диске",
                gigabytes(pass.usedBytes), gigabytes(limit), gigabytes(pass.unconfirmedBytes),
                box.settings.overLimitSeconds / kDaySeconds);
    } else if (pass.usedBytes < limit - limit / 20 && std::exchange(alarm.on, false)) {
        zv_logf(box.log, "чёрный ящик снова ниже предела: %.2f ГБ из %.2f ГБ", gigabytes(pass.usedBytes),
                gigabytes(limit));
    }
    box.take->setTrouble(trouble::kBlackboxAtLimit, alarm.on);
}

} // namespace zv::blackbox
