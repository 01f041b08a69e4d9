#include "engine/util/directories.h"

#include "support/basics/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(Directories, MakeTheWholePathHoweverLongAndOnlyAFolderCounts) {
    const test::TempFolder folder;
    fs::path deep = folder.path();
    while (deep.native().size() <= 1100) deep /= std::string(100, 'd');
    EXPECT_EQ(zv_mkdirs_mode(deep, 0700), 0);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(fs::status(deep).permissions(), fs::perms::owner_all);
    EXPECT_EQ(zv_mkdirs(deep), 0) << "already there";

    std::ofstream(folder / "file").close();
    EXPECT_EQ(zv_mkdirs(folder / "file"), -1);
    EXPECT_EQ(zv_mkdirs(folder / "file" / "below"), -1);
}

} // namespace
} // namespace zv
