#include "base/status/disk_report.h"

#include "base/status/disk_copy.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Kind = ZVDiskWarning::Kind;
using Place = ZVDiskWarning::Place;

constexpr std::int64_t kBytesPerMinute = 48000 * 8 * 60;

TEST(DiskReport, WarnsOfTheMoreUrgentDisk) {
    const struct {
        std::optional<int> recordingMinutes;
        int systemMinutes;
        std::optional<ZVDiskWarning> expected;
    } cases[] = {
        {60, 60, {}},
        {15, 20, ZVDiskWarning{Kind::low, Place::recordings, 900}},
        {30, 5, ZVDiskWarning{Kind::full, Place::system}},
        {{}, 30, ZVDiskWarning{Kind::offline, Place::recordings}},
    };
    for (const auto& c : cases) {
        const auto read = [&](const QString& path) -> std::optional<ZVDiskSpace> {
            const auto minutes = path == "home" ? c.systemMinutes : c.recordingMinutes;
            return minutes ? std::optional(ZVDiskSpace{*minutes * kBytesPerMinute}) : std::nullopt;
        };
        EXPECT_EQ(ZVDiskReport::artist("takes", true, "SSD", "home", read).warning(0), c.expected) << &c - cases;
    }
    EXPECT_EQ(diskLevelOf({20 * kBytesPerMinute}, 96000), ZVDiskLevel::full);
}

TEST(DiskReport, ReadsARealVolumeAndNoticesAnUnpluggedOne) {
    if (!test::inOwnNamespaces()) return;
    const QString folder = "/run/media/nika/Takes";
    test::mustRun({"mount", "--mkdir", "-t", "tmpfs", "-o", "size=8m", "tmpfs", folder.toStdString()});
    const ZVDiskReport mounted = ZVDiskReport::artist(folder, true, "", "/", ZVDiskSpace::read);
    EXPECT_EQ(mounted.main, (ZVDiskSpace{8 << 20, 8 << 20}));
    EXPECT_EQ(mounted.volume, "Takes");
    EXPECT_EQ(mounted.warning({}), (ZVDiskWarning{Kind::full, Place::recordings}));

    const ZVDiskReport unplugged = ZVDiskReport::studio("/run/media/nika/SSD/Audio", "/", ZVDiskSpace::read);
    EXPECT_EQ(ZVDiskCopy::title(unplugged, ZVLinkRole::studio, ZVLang::en), "Disk “SSD” is disconnected");
    EXPECT_EQ(ZVDiskReport::studio("/run/elsewhere", "/", ZVDiskSpace::read).place, Place::system);
}

TEST(DiskCopy, CutsDurationsAndRoundsGigabytes) {
    EXPECT_EQ(ZVDiskCopy::duration(7199, ZVLang::en), "119 min");
    EXPECT_EQ(ZVDiskCopy::duration(-5, ZVLang::en), "0 min");
    EXPECT_EQ(ZVDiskCopy::hours({120 * kBytesPerMinute}, {}, ZVLang::ru), "Примерно 2 ч записи");
    EXPECT_EQ(ZVDiskCopy::used({1'000'000'001, 2'500'000'000}, ZVLang::en), "1 of 3 GB used");
    // A disk under a gigabyte reads in megabytes, not as "0 of 0 GB".
    EXPECT_EQ(ZVDiskCopy::used({31'000'000, 31'457'280}, ZVLang::en), "0 of 31 MB used");
    EXPECT_EQ(ZVDiskCopy::used({100'000'000, 314'572'800}, ZVLang::ru), "Занято 215 из 315 МБ");
}

TEST(DiskCopy, AnEngineRefusedForSpaceSaysThatNothingRecordsAndWhatToDo) {
    const ZVLinkStatusText refused = ZVDiskCopy::refused(Place::recordings, 2, ZVLang::en);
    EXPECT_EQ(refused.state, ZVLinkState::diskFull);
    EXPECT_EQ(refused.pill, "Disk full");
    EXPECT_EQ(refused.line1, "Nothing is recorded, and nobody hears you");
    EXPECT_EQ(refused.line2, "Free up 2 GB on the recordings disk and join again");
    EXPECT_EQ(ZVDiskCopy::refused(Place::system, 2, ZVLang::ru).line2,
              "Освободите 2 ГБ на системном диске и войдите снова");
}

} // namespace
} // namespace zv
