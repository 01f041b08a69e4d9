#include "engine/session/recording_folder.h"

#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/disk_calls.h"
#include "engine/blackbox/state.h"
#include "engine/util/format.h"
#include "engine/util/saturate.h"

#include <cerrno>
#include <tuple>

namespace zv {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr double kBytesPerMinuteAt48k = 48000 * 8 * 60;
constexpr double kAlarmMinutes = 60;

/// Makes the folder within the patience of the blackbox's calls: one whose disk hangs is left unmade, for the
/// blackbox to make once that disk answers.
bool create(blackbox::DiskCalls& calls, const std::string& folder, zv_log* log) {
    const int error = blackbox::makeFoldersInTime(calls, folder, kPrivateFolder);
    if (error == 0) return true;
    zv_logf(log, "ВНИМАНИЕ: папка чёрного ящика %s не создана: %s", folder.c_str(), errnoText(error).c_str());
    return false;
}

} // namespace

blackbox::FolderChoice prepareRecordingFolder(const zv_pc_cfg& config) {
    zv_log* log = config.log;
    blackbox::DiskCalls calls;
    if (!config.bb_dir.empty()) {
        create(calls, config.bb_dir, log);
        return {.folder = config.bb_dir};
    }

    const std::string& picked = config.bb_pick_dir;
    blackbox::FolderChoice choice = zv_bb_pick_dirs(picked.empty() ? nullptr : picked.c_str());
    if (choice.chosenOfAnother) {
        zv_logf(log, "ВНИМАНИЕ: выбранная папка записей %s принадлежит другому пользователю — пишу в %s",
                picked.c_str(), choice.folder.c_str());
    } else if (choice.chosenUnavailable) {
        zv_logf(log,
                "ВНИМАНИЕ: выбранная папка записей %s недоступна (диск отключён?) — пишу на Mac в %s; выбор не забыт",
                picked.c_str(), choice.folder.c_str());
    } else if (!picked.empty()) {
        zv_logf(log, "чёрный ящик: выбранная папка %s", picked.c_str());
    }
    // The rights and the backups of a folder that the user picked are the user's business.
    if (!create(calls, choice.folder, log) || choice.folder == picked) return choice;
    if (const int error = blackbox::protectInTime(calls, choice.folder)) {
        zv_logf(log, "ВНИМАНИЕ: папка чёрного ящика %s: права или запрет бэкапа не поставлены: %s",
                choice.folder.c_str(), errnoText(error).c_str());
    }
    return choice;
}

bool hasRoomToRecord(const zv_pc_cfg& config, const std::string& folder) {
    zv_log* log = config.log;
    const auto neededBytes = saturatingCast<std::int64_t>(config.bb_min_free_gb * 1e9);
    // A disk that hangs holds up no start: its free space counts as not known.
    blackbox::DiskCalls calls;
    const auto checked = blackbox::onDiskOf(calls, folder, [folder, neededBytes] {
        std::int64_t bytes = 0;
        int failure = 0;
        const int result = zv_bb_space_check(folder, neededBytes, bytes, failure);
        return std::tuple(result, bytes, failure);
    });
    const auto [shortage, freeBytes, error] = checked.value_or(std::tuple(-1, std::int64_t{-1}, ETIMEDOUT));
    if (shortage < 0) {
        zv_logf(log, "ВНИМАНИЕ: свободное место на томе %s не узнать: errno %d (%s) — продолжаю, слежу дальше",
                folder.c_str(), error, errnoText(error).c_str());
        return true;
    }

    const double freeGb = blackbox::gigabytes(freeBytes);
    const double minutes = static_cast<double>(freeBytes) / kBytesPerMinuteAt48k;
    if (shortage == 0) {
        zv_logf(log,
                "место для чёрного ящика: свободно %.2f ГБ (≈ %.0f мин записи при 48 кГц), порог старта %.2f ГБ, "
                "тревога — меньше %.0f мин записи",
                freeGb, minutes, config.bb_min_free_gb, kAlarmMinutes);
        return true;
    }
    zv_logf(log,
            "!!! мало места: %.2f ГБ, нужно ≥ %.2f ГБ (том чёрного ящика %s; ≈ %.0f мин записи при 48 кГц) — "
            "освободите место",
            freeGb, config.bb_min_free_gb, folder.c_str(), minutes);
    zv_logf(log, "%s",
            config.bb_low_disk_ok ? "--bb-low-disk-ok: продолжаю с малым местом"
                                  : "выход (код 6); стенд — ключ --bb-low-disk-ok");
    return config.bb_low_disk_ok;
}

} // namespace zv
