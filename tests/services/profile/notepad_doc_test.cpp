#include "services/profile/notepad/notepad_doc.h"

#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

namespace Doc = ZVNotepadDoc;

TEST(NotepadDoc, RewritesRawTextInItsOneForm) {
    const struct {
        const char* what;
        const char* raw;
        const char* written;
    } cases[] = {
        {"tabs by id", "T 10 1 0 0  two  words\r\nT 9 1 x x\r", "T 9 1 1 1 \nT 10 1 0 0  two  words\n"},
        {"a tab twice", "T 1 4 0 1 a\nT 1 9 1 0 b\nT 1 9 1 0 c", "T 1 9 0 1 b\n"},
        {"what is no content", "T 1 1 1 0 a\nS 1 2 3\nQ 1 2\nX one 2\nX 2 5\nV x\nXX 1", "T 1 1 1 0 a\n"},
        {"what is", "T 1 1 1 0 a\nS 1 2 3 4\nT 1 x 1 0\nM 1\nM 1", "T 1 1 1 0 a\nS 1 2 3 4\nT 1 x 1 0\nM 1\n"},
        {"parents first", "T 1 1 1 0 a\nX 1 2\nI 1 2 1 c\nI 1 5 3 c\nI 1 3 1 c\nI 1 1 0 c",
         "T 1 1 1 0 a\nI 1 1 0 c\nI 1 3 1 c\nI 1 5 3 c\nI 1 2 1 c\nX 1 2\n"},
        {"a cycle", "T 1 1 1 0 a\nI 1 7 8 c\nI 1 8 7 c\nI 1 2 99 c", "T 1 1 1 0 a\nI 1 2 99 c\nI 1 8 7 c\nI 1 7 8 c\n"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Doc::payload(row.raw, "my notes"), "V 1\nP my\\snotes\n" + QByteArray(row.written)) << row.what;
    EXPECT_EQ(Doc::payload("I 1 1 0 c", "key"), std::nullopt);
}

TEST(NotepadDoc, CarriesAnyKey) {
    const QString key = "песня \\s\n%1\\";
    EXPECT_EQ(Doc::parse(*Doc::payload("T 1 1 1 0 a", key)).key, key);
    EXPECT_EQ(Doc::parse(QString("P end\\")).key, "end\\");
    EXPECT_EQ(Doc::id("song"), "n63f75c890b05405e6e1f047072642b40949dab59");
}

// A name or a line that kept a carriage return would be written with it and read back without it, so that a merge
// would never cover what it was made of.
TEST(NotepadDoc, ReadsLinesThatEndInSeveralCarriageReturnsAsItWritesThem) {
    const QByteArray remote = "T 1 4 1 0 name\r\r\nI 1 2 0 72\r\r\r\n";
    EXPECT_EQ(Doc::encode(Doc::parse(remote)), "V 1\nP \nT 1 4 1 0 name\nI 1 2 0 72\n");
    EXPECT_TRUE(Doc::covers(Doc::merge(remote, ""), remote));
    // Inside a name a carriage return is the name's own, and is kept.
    EXPECT_EQ(Doc::encode(Doc::parse(QByteArray("T 1 4 1 0 a\rb\r\r\n"))), "V 1\nP \nT 1 4 1 0 a\rb\n");
}

TEST(NotepadDoc, MergesWithoutLosingATabOrALine) {
    const QByteArray local = "T 1 4 0 0 mine\nI 1 1 0 a\nI 1 2 1 b\nT 2 1 1 0 old\n";
    const QByteArray remote = "P key\nT 1 4 1 1 theirs\nI 1 1 0 a\nI 1 3 1 c\nT 2 2 1 0 new\nT 3 1 0 0 third\n";
    EXPECT_EQ(Doc::merge(local, remote),
              "V 1\nP key\nT 1 4 0 1 mine\nI 1 1 0 a\nI 1 2 1 b\nI 1 3 1 c\nT 2 2 1 0 new\nT 3 1 0 0 third\n");
}

TEST(NotepadDoc, CoversOnlyWhatItHolds) {
    const QByteArray whole = "P a\nT 1 4 1 0 name\nI 1 1 0 a\n";
    for (const char* part : {"", "P b\nT 1 4 0 0 name", "T 1 3 1 0 older\nI 1 1 0 a\nI 2 1 0 b"})
        EXPECT_TRUE(Doc::covers(whole, part)) << part;
    for (const char* part : {"T 2 1 1 0", "T 1 4 1 1 name", "T 1 5 1 0 name", "T 1 4 1 0 other", "T 1 1 1 0\nX 1 1"})
        EXPECT_FALSE(Doc::covers(whole, part)) << part;
}

TEST(NotepadDoc, ShowsOnlyWhatIsNotDeleted) {
    const QString sha(64, 'a');
    const QString text =
        QString("B 1 1 0 %1 4 3 9 image/png\nX 2 1\n"
                "B 1 2 0 %1 4 3 9 image/png\nX 1 2\n"
                "B 1 3 0 %1 4 3 9 image/gif\nB 1 4 0 %1 wide 3 9 image/png\nB 1 5 0 ../x 4 3 9 image/png\n"
                "I 1 6 0 a\nX 1 6\n")
            .arg(sha);
    EXPECT_THAT(Doc::images(text.toUtf8()), testing::ElementsAre(ZVProfileBlobs::Ref{sha, "image/png", 4, 3, 9}));
    EXPECT_FALSE(Doc::hasText(text));
    EXPECT_TRUE(Doc::hasText(text + "I 2 6 0 a"));
}

} // namespace
} // namespace zv
