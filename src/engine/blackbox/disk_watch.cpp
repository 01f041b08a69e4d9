/// Warns while the volume has room for less than an hour of recording.

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/bounded_calls.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"

#include <cerrno>
#include <utility>

namespace zv {

using namespace blackbox;

namespace {

constexpr double kCheckSeconds = 10;
constexpr double kUrgentSeconds = 900;
constexpr double kLowSeconds = 3600;
constexpr double kUrgentEndSeconds = 990;
constexpr double kLowEndSeconds = 3960;

int alarmLevel(double secondsLeft, int level) {
    if (secondsLeft < (level == 2 ? kUrgentEndSeconds : kUrgentSeconds)) return 2;
    return secondsLeft < (level >= 1 ? kLowEndSeconds : kLowSeconds) ? 1 : 0;
}

void updateAlarm(zv_bb& box) {
    const std::int64_t free = box.disk.freeBytes;
    const double secondsLeft = box.recordingSeconds(free);
    const int level = box.settings.diskAlarms ? alarmLevel(secondsLeft, box.disk.alarmLevel) : 0;
    const int previous = std::exchange(box.disk.alarmLevel, level);
    box.take->setTrouble(trouble::kLittleDiskSpace, level > 0);
    if (level > previous) {
        zv_logf(
            box.log,
            "!!! МАЛО МЕСТА для чёрного ящика: осталось меньше %.0f мин записи — свободно %.2f ГБ на томе %s ≈ %.0f "
            "мин записи; освободите место; сам ничего не удаляю",
            (level == 2 ? kUrgentSeconds : kLowSeconds) / 60, gigabytes(free), box.folders.current.c_str(),
            secondsLeft / 60);
    } else if (level == 0 && previous > 0) {
        zv_logf(box.log, "место для чёрного ящика снова есть: %.2f ГБ", gigabytes(free));
    }
}

} // namespace

ZV_TURN_CODE std::int64_t zv_bb_disk_tick(zv_bb& box, double now) {
    DiskWatch& disk = box.disk;
    if (now < disk.nextCheckTime) return disk.freeBytes;
    disk.nextCheckTime = now + kCheckSeconds;

    int error = 0;
    disk.freeBytes = freeBytesInTime(box.calls, box.folders.current, &error);
    if (disk.freeBytes < 0) {
        if (error == 0) error = EIO;
        if (std::exchange(disk.error, error) == 0) {
            zv_logf(box.log, "ЧЁРНЫЙ ЯЩИК: свободное место на томе %s не узнать: errno %d (%s)",
                    box.folders.current.c_str(), error, errnoText(error).c_str());
        }
        box.take->figures.freeMb = -1;
        return disk.freeBytes = -1;
    }
    disk.error = 0;
    box.take->figures.freeMb = wholeMegabytes(disk.freeBytes);
    updateAlarm(box);
    return disk.freeBytes;
}

} // namespace zv
