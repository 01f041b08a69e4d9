#include "base/notes/pictures.h"
#include "ui/kit/notepad/note_export.h"
#include "ui/kit/notepad/note_layout.h"
#include "ui/kit/notepad/note_text.h"
#include "ui/kit/notepad/peer_caret.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv::test {
namespace {

/// What a tool of the system prints about `pdf`.
QString run(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(60'000)) << tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(NoteExport, ALongCyrillicNoteWithMarkersAndATallPictureKeepsItsLastLineOnA4Pages) {
    QTemporaryDir dir;
    auto images = std::make_shared<ZVNoteImages>(ZVNoteImages::Role::artist, dir.filePath("images"));
    const QImage tall = noise(1200).copy(0, 0, 300, 1200);
    const ZVImageHandle picture = images->send(encoded(tall, "png"), false);

    QString text = "Огни гавани\n";
    for (int verse = 1; verse <= 40; ++verse) text += QString("Куплет %1: паром ушёл в начале дня\n").arg(verse);
    const int at = static_cast<int>(text.size());
    text += QChar::ObjectReplacementCharacter;
    text += "\nПосле картинки\n";
    for (int verse = 41; verse <= 80; ++verse) text += QString("Куплет %1: твоё пальто хранит меня\n").arg(verse);
    text += "Последняя строка";

    ZVNoteFormat format;
    format.paras[0] = ZVNoteStyle::title;
    format.runs.push_back({.from = 12, .to = 30, .marker = ZVNoteMarker::gold});
    format.runs.push_back({.from = at + 3, .to = at + 16, .marker = ZVNoteMarker::pink});
    format.images[at] = {picture.id, picture.width, picture.height, picture.bytes, picture.mime};
    const QByteArray pdf = ZVNoteText::pdf(text, format, "Огни", ZVNoteImageHost{.images = images});
    ASSERT_FALSE(pdf.isEmpty());

    const QString path = dir.filePath("note.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();
    const QString info = run("pdfinfo", {"-f", "1", "-l", "99", path});
    const int pages = info.section("Pages:", 1).section('\n', 0, 0).trimmed().toInt();
    EXPECT_GE(pages, 3);
    EXPECT_EQ(info.count("595 x 842 pts"), pages) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +Огни\n"))) << info.toStdString();

    const QString words = run("pdftotext", {"-enc", "UTF-8", path, "-"});
    EXPECT_TRUE(words.contains("Куплет 40")); // the extraction leaves out the colons
    EXPECT_TRUE(words.contains("После картинки"));
    EXPECT_TRUE(words.contains("Последняя строка")) << "the end of the note was lost";
}

TEST(NoteExport, EveryPageTakesAtLeastOneLineSoThatNothingOfTheNoteIsDropped) {
    const auto line = [](double top, double height) { return QRectF(0, top, 400, height); };
    const struct {
        const char* what;
        std::vector<QRectF> lines;
        std::size_t onFirstPage;
    } cases[] = {
        {"nothing", {}, 0},
        {"all fit", {line(0, 20), line(20, 20), line(40, 20)}, 3},
        {"exactly full", {line(0, 50), line(50, 50)}, 2},
        {"the next would stick out", {line(0, 60), line(60, 60)}, 1},
        {"a line taller than the page", {line(0, 900), line(900, 20)}, 1},
        {"a tall line after others waits for its own page", {line(0, 20), line(20, 900)}, 1},
        {"the page starts where its first line does", {line(500, 40), line(540, 40), line(580, 40)}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVNoteText::linesOnFirstPage(c.lines, 100), c.onFirstPage) << c.what;
}

TEST(PeerCaret, AtTheEndOfATextThatEndsInALineFeedStandsOnTheEmptyLastLine) {
    const auto document = ZVNoteText::attributed("Verse\n", {}, 1, {}, std::nullopt);
    document->setTextWidth(300);
    const ZVNoteLayoutManager layout(*document);
    ASSERT_EQ(layout.lines().size(), 2U);

    const auto [bar, label] = ZVNoteDraw::place({.pos = 6, .name = "Mira"}, layout);
    EXPECT_EQ(bar.top(), layout.lines()[1].rect.top());
    EXPECT_EQ(bar.left(), layout.lines()[1].x(6));
    EXPECT_GT(bar.top(), layout.lines()[0].rect.bottom());
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->intersects(bar));

    const auto beforeLineFeed = ZVNoteDraw::place({.pos = 5}, layout);
    EXPECT_EQ(beforeLineFeed.bar.top(), layout.lines()[0].rect.top());
    EXPECT_GT(beforeLineFeed.bar.left(), 0);
}

} // namespace
} // namespace zv::test
