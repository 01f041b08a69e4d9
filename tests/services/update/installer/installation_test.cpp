#include "services/update/installer/installation.h"

#include "os/files.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

// The time of the newest feed read is what keeps an older signed feed from hiding a release; a pipe in its file's
// place held every check up for good, and a huge file was read whole.
TEST(Installation, ReadsTheNewestFeedsTimeOnlyFromAPlainFileWithinItsBound) {
    const test::TempFolder root;
    const fs::path program = root / "versions/9/bin/PerformerApp";
    ASSERT_FALSE(os::writeFileAtomically(program, "#!/bin/sh\n", 0755));
    fs::create_directory_symlink("versions/9", root / "current");
    const auto installation = Installation::of(program);
    ASSERT_TRUE(installation);

    test::expectEachReadAsNothing(root / "feed-published", [&] { return installation->newestFeed() == 0; });
    fs::remove(root / "feed-published");
    installation->noteFeed(1798675200);
    EXPECT_EQ(installation->newestFeed(), 1798675200);
    installation->noteFeed(1798675199);
    EXPECT_EQ(installation->newestFeed(), 1798675200) << "an older feed leaves the newer time";
}

} // namespace
} // namespace zv
