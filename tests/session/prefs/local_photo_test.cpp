#include "session/prefs/local_photo.h"

#include "runtime/resources.h"
#include "support/basics/damaged_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace zv {
namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(LocalPhoto, PickingKeepsTheExtensionAndNeverLosesTheStoredPhoto) {
    QTemporaryDir home;
    const LocalPhotoFiles photos(toPath(home.filePath("ZOLVANE Doveda")));
    writeFile(home.filePath("Face.JPEG"), "first");
    writeFile(home.filePath("plain"), "second");

    const auto first = photos.adopt(home.filePath("Face.JPEG"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->endsWith("ZOLVANE Doveda/photo.JPEG"));
    EXPECT_EQ(LocalPhotoFiles::load(first), "first");

    // Picking the stored photo itself once deleted it before the copy.
    EXPECT_EQ(photos.adopt(*first), first);
    EXPECT_EQ(LocalPhotoFiles::load(first), "first");

    // A picked file that cannot be read leaves the stored photo as it was.
    EXPECT_FALSE(photos.adopt(home.filePath("missing.JPEG")));
    EXPECT_EQ(LocalPhotoFiles::load(first), "first");

    const auto second = photos.adopt(home.filePath("plain"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->endsWith("photo.png"));
    EXPECT_EQ(LocalPhotoFiles::load(first), "first") << "another extension leaves the older file";
}

TEST(LocalPhoto, SavesWholeOrNotAtAllAndRemovesQuietly) {
    QTemporaryDir home;
    const LocalPhotoFiles photos(toPath(home.filePath("ZOLVANE Doveda")));
    const auto saved = photos.save("jpeg bytes");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->endsWith("photo.jpg"));
    EXPECT_EQ(LocalPhotoFiles::load(saved), "jpeg bytes");

    ::chmod(photos.folder().c_str(), 0500);
    if (::geteuid() != 0) {
        EXPECT_FALSE(photos.save("other"));
        EXPECT_EQ(LocalPhotoFiles::load(saved), "jpeg bytes");
    }
    ::chmod(photos.folder().c_str(), 0700);

    LocalPhotoFiles::remove(saved);
    LocalPhotoFiles::remove(saved);
    LocalPhotoFiles::remove(std::nullopt);
    EXPECT_FALSE(LocalPhotoFiles::load(saved));
    EXPECT_FALSE(LocalPhotoFiles::load(std::nullopt));
}

// A pipe at the photo's name held the window up for good, and a huge file was read whole, to be stored as a copy.
TEST(LocalPhoto, ReadsAndPicksOnlyAPlainFileWithinItsBoundAndLeavesTheRestAsItWas) {
    using test::DamagedFile;
    const struct {
        DamagedFile kind;
        bool read;
        int error;
    } cases[] = {
        {DamagedFile::garbage, true, 0}, {DamagedFile::empty, true, 0},        {DamagedFile::huge, false, EFBIG},
        {DamagedFile::link, true, 0},    {DamagedFile::folder, false, EISDIR}, {DamagedFile::pipe, false, EINVAL},
    };
    QTemporaryDir home;
    const LocalPhotoFiles photos(toPath(home.filePath("ZOLVANE Doveda")));
    const auto stored = photos.save("jpeg bytes");
    ASSERT_TRUE(stored);
    for (const auto& c : cases) {
        const std::filesystem::path planted =
            toPath(home.filePath(QString("planted-") + test::nameOf(c.kind) + ".png"));
        test::plantDamagedFile(planted, c.kind);
        std::optional<QByteArray> loaded;
        std::optional<QString> picked;
        int loadError = 0;
        int pickError = 0;
        EXPECT_TRUE(test::returnsWithoutWaiting(planted, [&] {
            loaded = LocalPhotoFiles::load(fromPath(planted));
            loadError = loaded ? 0 : errno;
            picked = photos.adopt(fromPath(planted));
            pickError = picked ? 0 : errno;
        })) << test::nameOf(c.kind);
        EXPECT_EQ(loaded.has_value(), c.read) << test::nameOf(c.kind);
        EXPECT_EQ(loadError, c.error) << test::nameOf(c.kind);
        EXPECT_EQ(picked.has_value(), c.read) << test::nameOf(c.kind);
        EXPECT_EQ(pickError, c.error) << test::nameOf(c.kind);
        EXPECT_TRUE(test::holdsDamagedFile(planted, c.kind)) << test::nameOf(c.kind);
        EXPECT_EQ(LocalPhotoFiles::load(stored), "jpeg bytes") << test::nameOf(c.kind);
    }

    // At the bound and one byte over it.
    const QString largest = home.filePath("largest.png");
    writeFile(largest, {});
    ASSERT_TRUE(QFile::resize(largest, LocalPhotoFiles::kMaxPhotoBytes));
    EXPECT_EQ(LocalPhotoFiles::load(largest)->size(), qsizetype{LocalPhotoFiles::kMaxPhotoBytes});
    ASSERT_TRUE(QFile::resize(largest, LocalPhotoFiles::kMaxPhotoBytes + 1));
    EXPECT_FALSE(LocalPhotoFiles::load(largest));
    EXPECT_FALSE(photos.adopt(largest));
    EXPECT_EQ(LocalPhotoFiles::load(stored), "jpeg bytes");
}

} // namespace
} // namespace zv
