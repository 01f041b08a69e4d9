#include "base/log/private_tmp.h"

#include "os/files.h"
#include "runtime/resources.h"
#include "support/basics/temp_folder.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(PrivateTmp, MakesOrRepairsAFolderButNeverThroughALink) {
    const test::TempFolder tmp;
    ASSERT_TRUE(ZVPrivateTmp::ensureDir(fromPath(tmp / "a/b")));
    EXPECT_EQ(fs::status(tmp / "a/b").permissions(), fs::perms(0700));

    fs::permissions(tmp / "a", fs::perms(0755));
    fs::create_directory_symlink(tmp / "a", tmp / "link");
    EXPECT_FALSE(ZVPrivateTmp::ensureDir(fromPath(tmp / "link")));
    EXPECT_FALSE(ZVPrivateTmp::ensureDir(fromPath(tmp / "link/")));
    EXPECT_EQ(fs::status(tmp / "a").permissions(), fs::perms(0755));
    EXPECT_TRUE(ZVPrivateTmp::ensureDir(fromPath(tmp / "a")));
    EXPECT_EQ(fs::status(tmp / "a").permissions(), fs::perms(0700));
}

TEST(PrivateTmp, ReplacesALinkInsteadOfWritingToItsTarget) {
    const test::TempFolder tmp;
    ASSERT_TRUE(ZVPrivateTmp::write("target", fromPath(tmp / "target")));
    fs::create_symlink(tmp / "target", tmp / "file");

    EXPECT_TRUE(ZVPrivateTmp::write("new", fromPath(tmp / "file")));
    EXPECT_EQ(os::readFile(tmp / "file"), "new");
    EXPECT_EQ(os::readFile(tmp / "target"), "target");
    EXPECT_EQ(fs::symlink_status(tmp / "file").permissions(), fs::perms(0600));
    EXPECT_FALSE(ZVPrivateTmp::write("new", fromPath(tmp.path())));
    EXPECT_FALSE(ZVPrivateTmp::ensureDir(fromPath(tmp / "file")));
}

TEST(PrivateTmp, SweepsTheFilesOfEndedProcessesAndItsOwnOnRequest) {
    EXPECT_EQ(ZVPrivateTmp::pid("img-812-3.tmp", "img-", ".tmp"), 812);
    for (const char* name :
         {"img-812.tmp", "img-812-.tmp", "img-0-3.tmp", "img-812-3a.tmp", "img-812-3-4.tmp", "img-4294967297-1.tmp"}) {
        EXPECT_FALSE(ZVPrivateTmp::pid(name, "img-", ".tmp")) << name;
    }

    constexpr pid_t kNoSuchProcess = 2'000'000'000;
    const test::TempFolder tmp;
    const QString dir = fromPath(tmp / "files");
    const auto fileOf = [&](pid_t process) { return QString("%1/img-%2-1.tmp").arg(dir).arg(process); };
    ASSERT_TRUE(ZVPrivateTmp::ensureDir(dir));
    for (const pid_t process : {::getpid(), pid_t(1), kNoSuchProcess})
        ASSERT_TRUE(ZVPrivateTmp::write("x", fileOf(process)));

    EXPECT_EQ(ZVPrivateTmp::sweep(dir, "img-", ".tmp", false, true), 1);
    EXPECT_FALSE(fs::exists(toPath(fileOf(kNoSuchProcess))));
    fs::remove(toPath(fileOf(1)));
    EXPECT_EQ(ZVPrivateTmp::sweep(dir, "img-", ".tmp", true, false), 1);
    EXPECT_FALSE(fs::exists(toPath(dir)));
}

} // namespace
} // namespace zv
