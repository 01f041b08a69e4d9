#include "airhushd/holder_table.h"

#include "airhushd/service.h"
#include "os/file_descriptor.h"
#include "support/basics/temp_folder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>

#include <fstream>
#include <set>

namespace zv {
namespace {

using testing::Contains;
using testing::ElementsAre;

class HolderTable : public testing::Test {
protected:
    [[nodiscard]] std::string fileText() const {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    test::TempFolder folder;
    std::string path = folder / "airhushd.state";
    int interface = kAwhUp;
    bool stuck = false;
    std::set<int> ended;
    std::vector<std::string> lines;
    zv_awh_ops ops{
        .get_up = [this] { return interface; },
        .set_up =
            [this](bool up) {
                if (!stuck) interface = up ? kAwhUp : kAwhDown;
                return !stuck;
            },
        .alive = [this](int pid) { return !ended.contains(pid); },
        .log = [this](const std::string& line) { lines.push_back(line); },
    };
};

TEST_F(HolderTable, KeepsTheInterfaceDownUntilTheLastHolderLeaves) {
    EXPECT_EQ(zv_awh_hold(path, ops, 7, 100.25).changes, 1);
    EXPECT_EQ(zv_awh_hold(path, ops, 8, 101).holders, 2);
    EXPECT_EQ(fileText(), "snap 1\nh 7 100.250\nh 8 101.000\n");

    EXPECT_EQ(zv_awh_release(path, ops, 99).holders, 2);
    EXPECT_EQ(zv_awh_release(path, ops, 7).up, kAwhDown);
    EXPECT_EQ(zv_awh_release(path, ops, 8).up, kAwhUp);
    EXPECT_EQ(fileText(), "snap -1\n");
    EXPECT_THAT(lines, ElementsAre("снимок: awdl0 был поднят", "держатель 7 пришёл (всего 1)", "awdl0: опущен (сессия)",
                                   "держатель 8 пришёл (всего 2)", "держатель 7 ушёл (осталось 1)",
                                   "держатель 8 ушёл (осталось 0)", "awdl0: restore — поднят (как было до сессии)"));
}

TEST_F(HolderTable, LeavesDownWhatWasDownBefore) {
    interface = kAwhDown;
    zv_awh_hold(path, ops, 7, 0);
    const zv_awh_res result = zv_awh_term(path, ops);
    EXPECT_EQ(result.up, kAwhDown);
    EXPECT_EQ(result.snap, kAwhUnknown);
}

TEST_F(HolderTable, TickDropsEndedAndSilentHoldersAndLowersAgainForTheRest) {
    zv_awh_hold(path, ops, 1, 90);     // exactly the time-out old
    zv_awh_hold(path, ops, 2, 89.99);  // older
    zv_awh_hold(path, ops, 3, 110.01); // stamped before the clock was set back
    zv_awh_hold(path, ops, 4, 100);
    ended = {4};
    interface = kAwhUp;

    EXPECT_EQ(zv_awh_tick(path, ops, 100, 10).up, kAwhDown);
    EXPECT_EQ(fileText(), "snap 1\nh 1 90.000\n");
    EXPECT_THAT(lines, Contains("держатель 3 снят: нет пульса"));
    EXPECT_THAT(lines, Contains("держатель 4 снят: процесса нет"));
}

TEST_F(HolderTable, RetriesARestoreThatFailed) {
    zv_awh_hold(path, ops, 7, 0);
    stuck = true;
    EXPECT_EQ(zv_awh_release(path, ops, 7).err, "restore: awdl0 не поднялся (повтор)");
    EXPECT_EQ(zv_awh_tick(path, ops, 1, 10).snap, kAwhUp);
    stuck = false;
    EXPECT_EQ(zv_awh_tick(path, ops, 2, 10).up, kAwhUp);
}

TEST_F(HolderTable, RefusesAnUnreadableInterfaceAndASeventeenthHolder) {
    interface = kAwhUnknown;
    EXPECT_FALSE(zv_awh_hold(path, ops, 1, 0).ok);
    EXPECT_EQ(zv_awh_status(path, ops).holders, 0);

    interface = kAwhUp;
    for (int pid = 1; pid <= 16; ++pid) ASSERT_TRUE(zv_awh_hold(path, ops, pid, 0).ok);
    EXPECT_EQ(zv_awh_hold(path, ops, 17, 0).err, "держателей больше 16");
    EXPECT_TRUE(zv_awh_hold(path, ops, 16, 1).ok);
}

TEST_F(HolderTable, DoesNotLowerWhatItCouldNotRemember) {
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_EQ(zv_awh_hold(path, ops, 7, 0).err, "состояние не записано");
    EXPECT_EQ(interface, kAwhUp);
}

TEST_F(HolderTable, TrustsAFileOnlyWhenEveryLineIsSound) {
    std::string seventeen = "snap 1\n";
    for (int pid = 1; pid <= 17; ++pid) seventeen += "h " + std::to_string(pid) + " 1.0\n";
    zv_awh_state state;
    EXPECT_EQ(zv_awh_load(path, state), kAwhNoFile);
    for (const char* broken : {"", "h 1 2.0\n", "snap 2\n", "snap 1\nh 0 2.0\n", "snap 1\nh 5\n", seventeen.c_str()}) {
        std::ofstream(path) << broken;
        EXPECT_EQ(zv_awh_load(path, state), kAwhBrokenFile) << broken;
        EXPECT_EQ(state, zv_awh_state()) << broken;
    }
    std::ofstream(path) << "snap 0\n\nh 5 2.5\nsnap 1\n";
    EXPECT_EQ(zv_awh_load(path, state), kAwhLoaded);
    EXPECT_EQ(state, (zv_awh_state{kAwhUp, {{5, 2.5}}}));
}

TEST_F(HolderTable, NeverReadsOrWritesThroughALinkAtTheNamesOfItsFiles) {
    const std::filesystem::path elsewhere = folder / "elsewhere";
    std::ofstream(elsewhere) << "snap 1\nh 5 2.5\n";
    std::filesystem::create_symlink(elsewhere, path + ".lock");
    EXPECT_EQ(zv_awh_hold(path, ops, 7, 0).err, "замок состояния не взят за 2000 мс");

    std::filesystem::remove(path + ".lock");
    std::filesystem::create_symlink(elsewhere, path);
    std::filesystem::create_symlink(elsewhere, path + ".tmp");
    const zv_awh_res held = zv_awh_hold(path, ops, 7, 0);
    EXPECT_TRUE(held.ok && held.err.empty()) << held.err;
    EXPECT_EQ(held.holders, 1); // the link's table was not taken for ours
    EXPECT_THAT(lines, Contains("состояние: файл битый — начато с пустого"));
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(fileText(), "snap 1\nh 7 0.000\n");
    std::ifstream kept(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "snap 1\nh 5 2.5\n");
}

TEST_F(HolderTable, WritesABeatDownOnlyOnceItIsASecondNewer) {
    zv_awh_hold(path, ops, 7, 100);
    for (const double now : {100.2, 100.999}) zv_awh_hold(path, ops, 7, now);
    EXPECT_EQ(fileText(), "snap 1\nh 7 100.000\n");
    zv_awh_hold(path, ops, 7, 101);
    EXPECT_EQ(fileText(), "snap 1\nh 7 101.000\n");
    zv_awh_hold(path, ops, 7, 50); // the clock was set back
    EXPECT_EQ(fileText(), "snap 1\nh 7 50.000\n");
}

TEST_F(HolderTable, TheServiceKeepsTickingAfterALockTimeOutAndRestsWhenIdle) {
    airhushd_service service;
    os::FileDescriptor otherCopy(::open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600));
    ASSERT_EQ(::flock(otherCopy.get(), LOCK_EX), 0);
    airhushd_listen(service, {}, {path, ops});
    EXPECT_THAT(lines, ElementsAre("состояние: замок состояния не взят за 2000 мс"));
    EXPECT_TRUE(service.next_tick);

    otherCopy.reset();
    airhushd_term(service);
    EXPECT_FALSE(service.next_tick);
}

} // namespace
} // namespace zv
