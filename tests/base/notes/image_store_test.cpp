#include "base/notes/note_images.h"

#include "os/files.h"
#include "runtime/resources.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

/// Room for 100 bytes in two images.
class ImageStore : public testing::Test {
protected:
    /// The answers to a line; "A", "B" and "C" stand for ids.
    QString answersTo(QString line) {
        for (const QChar letter : QString("ABC")) line.replace(QString(' ') + letter, ' ' + idOf(letter));
        images.receive(line);
        QString answers = images.pump().join('|');
        for (const QChar letter : QString("ABC")) answers.replace(idOf(letter), letter);
        return answers;
    }

    static QString idOf(QChar letter) { return {64, letter.toLower()}; }

    const test::TempFolder tmp;
    ZVNoteImages images{ZVNoteImages::Role::artist, fromPath(tmp.path()), ZVNoteImages::chunkSize, 100, 2};
};

TEST_F(ImageStore, IgnoresMalformedLines) {
    const QString escape = QString("../").leftJustified(64, 'a');
    for (const QString& line :
         QStringList{"", "blob.offer A B 9 image/png 1 1", "blob.offer A A 0 image/png 1 1",
                     "blob.offer A A 33554433 image/png 1 1", "blob.offer A A 9 image/gif 1 1",
                     "blob.offer A A 9 image/png 1", "blob.chunk A 0 eHl6", "blob.ack A 0", "blob.prev A eHl6",
                     QString("blob.offer %1 %1 9 image/png 1 1").arg(escape)}) {
        EXPECT_EQ(answersTo(line), "") << qPrintable(line);
    }
    EXPECT_FALSE(images.preview(idOf('A')));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(ImageStore, TakesOnlyTheChunkThatComesNext) {
    EXPECT_EQ(answersTo("blob.offer A A 7 image/png 1 1"), "blob.ack A 0");
    for (const char* chunk : {"0 eHl6", "0 eHl6", "x eHl6", "3 eHl", "3 eHl6eHl6"}) {
        EXPECT_EQ(answersTo(QString("blob.chunk A ") + chunk), "blob.ack A 3") << chunk;
    }
    EXPECT_EQ(images.image(idOf('A')), ZVImageState::loading(42));
    EXPECT_EQ(answersTo("blob.offer A A 3 image/png 1 1"), "blob.ack A 0");
}

TEST_F(ImageStore, CountsOpenReceptionsAgainstTheQuotas) {
    EXPECT_EQ(answersTo("blob.offer A A 90 image/png 1 1"), "blob.ack A 0");
    EXPECT_EQ(answersTo("blob.offer B B 11 image/png 1 1"), "blob.err B");
    EXPECT_EQ(images.image(idOf('B')), ZVImageState::failed("Not enough room for more images in this session"));
    images.retry(idOf('B'));
    EXPECT_EQ(answersTo("blob.offer B B 9 image/png 1 1"), "blob.ack B 0");
    EXPECT_EQ(answersTo("blob.offer C C 1 image/png 1 1"), "blob.err C");

    EXPECT_EQ(answersTo("blob.chunk A 0 eHl6"), "blob.ack A 3");
    EXPECT_EQ(answersTo("blob.offer A A 90 image/png 1 1"), "blob.ack A 3");
}

TEST_F(ImageStore, AdoptsOnlyBytesThatMatchTheirIdAndTrustsOnlyAMatchingDescription) {
    const QString id = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_FALSE(images.adopt("abd", id, "image/png", 4, 2));
    EXPECT_TRUE(images.adopt("abc", id, "image/png", 4, 2));
    EXPECT_EQ(images.bytes(id), "abc");

    const auto holdsWith = [&](const QString& members) {
        const QString meta = R"({"size": 3, "mime": "image/png", "w": 4, "h": 2, )" + members + '}';
        return !os::writeFileAtomically(tmp / toPath(id + ".json"), meta.toStdString()) && images.has(id);
    };
    EXPECT_TRUE(holdsWith(R"("sha": ")" + id + '"'));
    EXPECT_FALSE(holdsWith(R"("v": 2, "sha": ")" + id + '"'));
    EXPECT_FALSE(holdsWith(R"("sha": ")" + idOf('A') + '"'));
}

TEST_F(ImageStore, ReadsWithoutAWaitWhateverStandsInTheImagesOrItsDescriptionsPlaceAndLeavesIt) {
    const QString id = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    ASSERT_TRUE(images.adopt("abc", id, "image/png", 4, 2));
    for (const auto& name : {id + ".json", id + ".png"}) {
        test::expectEachReadAsNothing(tmp / toPath(name), [&] { return images.bytes(id) != "abc"; });
        std::filesystem::remove_all(tmp / toPath(name));
        ASSERT_TRUE(images.adopt("abc", id, "image/png", 4, 2));
    }
}

} // namespace
} // namespace zv
