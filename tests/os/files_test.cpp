#include "os/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "os/folders.h"
#include "support/basics/damaged_files.h"

namespace zv::os {
namespace {

namespace fs = std::filesystem;

class Files : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(createPrivateFolders(root)); }
    void TearDown() override { fs::remove_all(root); }

    const fs::path root = folder(Folder::temporary) / ("files-" + std::to_string(::getpid()));
};

TEST_F(Files, AnAtomicWriteCreatesPrivateFoldersAndAPrivateFile) {
    const fs::path file = root / "a" / "b" / "state.json";
    const std::string content("with\0zero", 9);
    ASSERT_FALSE(writeFileAtomically(file, "first"));
    ASSERT_FALSE(writeFileAtomically(file, content));
    EXPECT_EQ(readFile(file), content);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(root / "a").permissions(), fs::perms::owner_all);
    EXPECT_TRUE(writeFileAtomically(file / "below-a-file", "x"));
    EXPECT_EQ(readFile(root / "absent"), std::nullopt);
}

TEST_F(Files, AWriteThatRunsOutOfRoomLeavesOnlyTheOldFile) {
    const fs::path file = root / "state.json";
    ASSERT_FALSE(writeFileAtomically(file, "old"));

    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const rlimit tight{.rlim_cur = 100, .rlim_max = before.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &tight);
    const auto error = writeFileAtomically(file, std::string(1000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_EQ(error, std::errc::file_too_large);
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(Files, AWriteInPlaceEmptiesOnlyAPlainFileOfItsOwnReachedByNoLink) {
    const fs::path elsewhere = root / "elsewhere.txt";
    ASSERT_FALSE(writeFileAtomically(elsewhere, "precious"));
    const fs::path pipe = root / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(elsewhere, root / "link.png");
    fs::create_hard_link(elsewhere, root / "second-name.png");
    fs::create_directory(root / "folder.png");
    ASSERT_FALSE(writeFileAtomically(root / "older.png", "a longer content"));

    const struct {
        const char* name;
        std::errc error; ///< none for a write that succeeds
    } cases[] = {
        {"new.png", {}},
        {"older.png", {}},
        {"link.png", std::errc::too_many_symbolic_link_levels},
        {"second-name.png", std::errc::too_many_links},
        {"pipe", std::errc::no_such_device_or_address},
        {"folder.png", std::errc::is_a_directory},
        {"absent/new.png", std::errc::no_such_file_or_directory},
    };
    for (const auto& [name, error] : cases) {
        const std::error_code written = writeFileInPlace(root / name, "picture");
        EXPECT_EQ(written, error == std::errc() ? std::error_code() : std::make_error_code(error)) << name;
        if (!written) EXPECT_EQ(readFile(root / name), "picture") << name;
    }
    EXPECT_EQ(readFile(elsewhere), "precious");
    EXPECT_FALSE(fs::exists(root / "absent"));
}

TEST_F(Files, AWriteInPlaceNarrowsAFileForTheUserAloneAndLeavesOneThatOthersMayReadAsItsUserMadeIt) {
    using fs::perms;
    constexpr perms kPrivate = perms::owner_read | perms::owner_write;
    constexpr perms kPublic = kPrivate | perms::group_read | perms::others_read;
    const struct {
        const char* what;
        std::optional<perms> before; ///< none for a file that the write makes
        mode_t mode;
        perms after;
    } cases[] = {
        {"made private", std::nullopt, kPrivateFileMode, kPrivate},
        {"public made private", kPublic, kPrivateFileMode, kPrivate},
        {"writable by the group made private", kPrivate | perms::group_write, kPrivateFileMode, kPrivate},
        {"private kept so by a public write", kPrivate, kPublicFileMode, kPrivate},
        // A picture that its user shares with the group, written again.
        {"writable by the group kept so by a public write", kPublic | perms::group_write, kPublicFileMode,
         kPublic | perms::group_write},
    };
    // With no mask, a made file has the mode asked for, and no more is taken from one left there than the write's.
    const mode_t mask = ::umask(0);
    for (const auto& c : cases) {
        const fs::path file = root / c.what;
        if (c.before) {
            ASSERT_FALSE(writeFileAtomically(file, "older"));
            fs::permissions(file, *c.before);
        }
        ASSERT_FALSE(writeFileInPlace(file, "newer", c.mode)) << c.what;
        EXPECT_EQ(readFile(file), "newer") << c.what;
        EXPECT_EQ(fs::status(file).permissions(), c.after) << c.what;
    }
    ::umask(mask);
}

TEST_F(Files, AStoredFileIsReadOnlyWhenItIsAPlainFileWithinItsBoundAndWithoutAWait) {
    using test::DamagedFile;
    const struct {
        DamagedFile kind;
        std::optional<std::size_t> bytes; ///< none when nothing is read
        int error;
    } cases[] = {
        {DamagedFile::garbage, 109, 0}, {DamagedFile::empty, 0, 0},        {DamagedFile::huge, {}, EFBIG},
        {DamagedFile::link, 109, 0},    {DamagedFile::folder, {}, EISDIR}, {DamagedFile::pipe, {}, EINVAL},
    };
    for (const auto& c : cases) {
        const fs::path path = root / test::nameOf(c.kind);
        test::plantDamagedFile(path, c.kind);
        std::optional<std::string> read;
        int error = 0;
        EXPECT_TRUE(test::returnsWithoutWaiting(path, [&] {
            read = readStoredFile(path, 1 << 20);
            error = read ? 0 : errno;
        })) << test::nameOf(c.kind);
        EXPECT_EQ(read ? std::optional(read->size()) : std::nullopt, c.bytes) << test::nameOf(c.kind);
        EXPECT_EQ(error, c.error) << test::nameOf(c.kind);
        EXPECT_TRUE(test::holdsDamagedFile(path, c.kind)) << test::nameOf(c.kind);
    }
    ASSERT_FALSE(writeFileAtomically(root / "bound", std::string(100, 'x')));
    EXPECT_EQ(readStoredFile(root / "bound", 100), std::string(100, 'x'));
    EXPECT_EQ(readStoredFile(root / "bound", 99), std::nullopt);
}

TEST_F(Files, DiskSpaceOfAFolderYetToBeMadeIsThatOfItsVolume) {
    const auto space = diskSpace(root / "not" / "yet");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->totalBytes, fs::space(root).capacity);
}

TEST_F(Files, FoldersIgnoreRelativeSettingsAndATemporaryFolderPlantedByOthers) {
    const auto isPrivate = [](const fs::path& path) { return fs::status(path).permissions() == fs::perms::owner_all; };
    const auto check = [&] {
        ::umask(0);
        // NOLINTBEGIN(concurrency-mt-unsafe): no other thread runs in this test.
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("TMPDIR", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", "relative", 1);
        ::setenv("XDG_STATE_HOME", "/elsewhere", 1);
        ::unsetenv("XDG_CACHE_HOME");
        // NOLINTEND(concurrency-mt-unsafe)
        fs::create_directory_symlink("/tmp", root / ("zolvane-" + std::to_string(::geteuid())));
        return folder(Folder::data) == root / ".local/share" && folder(Folder::logs) == "/elsewhere" &&
               folder(Folder::temporary) == root / ".cache/ZOLVANE/tmp" && isPrivate(root / ".cache") &&
               isPrivate(root / ".cache/ZOLVANE") && isPrivate(root / ".cache/ZOLVANE/tmp");
    };
    // In a child, so that the changed environment ends with it.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(::_exit(check() ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zv::os
