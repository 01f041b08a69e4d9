#include "os/files.h"
#include "services/update/installer/unpack.h"
#include "services/update/installer/update_feed.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kRoomy = 1 << 20;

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
    unpackArchive(work / "a.tgz", work / "out", kRoomy, [](double) {});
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
        EXPECT_THROW(unpackArchive(work / "a.tgz", work / "out", kRoomy, [](double) {}), UpdateError) << entries.back();
        EXPECT_FALSE(fs::exists(outside)) << entries.back();
    }
}

// A package of a few kilobytes may decompress to gigabytes; it writes no more than its feed declares.
TEST(Unpack, StopsAtTheDecompressedSizeThatTheFeedDeclares) {
    const test::TempFolder work;
    fs::create_directory(work / "out");
    test::mustRun({"python3", "-c", R"py(
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w:gz") as archive:
    archive.addfile(tarfile.TarInfo("bin/program"), io.BytesIO(b""))
    for name in ("zeros", "more-zeros"):
        entry = tarfile.TarInfo(name)
        entry.size = 64 << 20
        archive.addfile(entry, io.BytesIO(bytes(entry.size)))
)py",
                   work / "bomb.tgz"});
    ASSERT_LT(fs::file_size(work / "bomb.tgz"), 1 << 20);
    constexpr std::int64_t kDeclared = 16 << 20;
    try {
        unpackArchive(work / "bomb.tgz", work / "out", kDeclared, [](double) {});
        ADD_FAILURE() << "unpacked whole";
    } catch (const UpdateError& error) {
        EXPECT_STREQ(error.what(),
                     "The update package cannot be used: it unpacks to more than the update feed declares");
    }
    std::uintmax_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(work / "out"))
        if (entry.is_regular_file()) written += entry.file_size();
    EXPECT_LE(written, kDeclared);
    EXPECT_FALSE(fs::exists(work / "out/more-zeros"));

    // Exactly what it holds is enough.
    fs::remove_all(work / "out");
    fs::create_directory(work / "out");
    const std::string decompressed = test::mustRun({"sh", "-c", "gzip -dc < \"$0\" | wc -c", work / "bomb.tgz"});
    unpackArchive(work / "bomb.tgz", work / "out", std::stoll(decompressed), [](double) {});
    EXPECT_EQ(fs::file_size(work / "out/more-zeros"), std::uintmax_t{64} << 20);
}

// A sparse entry names its holes rather than holding them: a tiny stream that decompresses to little still writes
// every zero of its holes, and those count too.
TEST(Unpack, CountsTheHolesOfASparseEntryAgainstTheDeclaredSize) {
    const test::TempFolder work;
    fs::create_directories(work / "in/bin");
    fs::create_directory(work / "out");
    test::mustRun(
        {"sh", "-c",
         "cd \"$0\" && : > bin/program && truncate -s 256M holes && printf x >> holes && tar -czSf ../sparse.tgz *",
         work / "in"});
    const std::string decompressed = test::mustRun({"sh", "-c", "gzip -dc < \"$0\" | wc -c", work / "sparse.tgz"});
    ASSERT_LT(std::stoll(decompressed), 1 << 20);
    EXPECT_THROW(unpackArchive(work / "sparse.tgz", work / "out", std::int64_t{16} << 20, [](double) {}), UpdateError);
    EXPECT_LE(fs::exists(work / "out/holes") ? fs::file_size(work / "out/holes") : 0, std::uintmax_t{16} << 20);
}

} // namespace
} // namespace zv
