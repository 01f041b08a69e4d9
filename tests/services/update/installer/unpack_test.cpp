#include "os/files.h"
#include "services/update/installer/unpack.h"
#include "services/update/installer/update_feed.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

/// Each entry is "name" for a file, "name->target" for a symbolic link or "name=>target" for a hard one.
void makeArchive(const fs::path& archive, const std::vector<std::string>& entries) {
    test::Command command = {"python3", "-c", R"py(
import io, re, sys, tarfile
with tarfile.open(sys.argv[1], "w:gz") as archive:
    for text in sys.argv[2:]:
        name, arrow, target = (re.split("([-=]>)", text) + ["", ""])[:3]
        entry = tarfile.TarInfo(name)
        entry.type = {"": tarfile.REGTYPE, "->": tarfile.SYMTYPE, "=>": tarfile.LNKTYPE}[arrow]
        entry.linkname, entry.mode, entry.size = target, 0o4777, 0 if arrow else 4
        archive.addfile(entry, io.BytesIO(b"data"))
)py",
                             archive};
    command.insert(command.end(), entries.begin(), entries.end());
    test::mustRun(command);
}

TEST(Unpack, KeepsFilesAndInnerLinksButNoSpecialModes) {
    const test::TempFolder work;
    fs::create_directory(work / "out");
    makeArchive(work / "a.tgz", {"./bin/program", "lib/deep/alias->../../bin/program"});
    unpackArchive(work / "a.tgz", work / "out", [](double) {});
    EXPECT_EQ(os::readFile(work / "out/lib/deep/alias"), "data");
    EXPECT_EQ(fs::status(work / "out/bin/program").permissions(), fs::perms(0755));
}

TEST(Unpack, RefusesEveryWayOutOfTheFolder) {
    const test::TempFolder work;
    const std::string outside = work / "escaped";
    const std::vector<std::string> archives[] = {
        {"../escaped"},
        {"bin/../../escaped"},
        {outside},
        {"link->" + outside, "link"},
        {"up->..", "up/escaped"},
        {"here->.", "here/up->.."},
        {"here->.", "up->here/.."},
        {"hard=>../a.tgz"},
    };
    for (const auto& entries : archives) {
        fs::remove_all(work / "out");
        fs::create_directory(work / "out");
        makeArchive(work / "a.tgz", entries);
        EXPECT_THROW(unpackArchive(work / "a.tgz", work / "out", [](double) {}), UpdateError) << entries.back();
        EXPECT_FALSE(fs::exists(outside)) << entries.back();
    }
}

} // namespace
} // namespace zv
