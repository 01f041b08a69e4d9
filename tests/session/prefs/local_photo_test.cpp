#include "session/prefs/local_photo.h"

#include "runtime/resources.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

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

} // namespace
} // namespace zv
