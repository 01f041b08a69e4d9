#include "base/notes/note_format.h"

#include "base/notes/note_bar_state.h"
#include "base/notes/note_demo.h"
#include "base/notes/note_ops.h"
#include "base/notes/note_preferences.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

const QString kId(64, 'a');

TEST(NoteFormat, ReadsTheNotebooksLinesAndSkipsBadOnes) {
    const ZVNoteFormat expected{
        .runs = {{0, 5, ZVNoteBits::bold, ZVNoteFont::sf, ZVNoteMarker::copper, 1}, {7, 9, 0, ZVNoteFont::mono}},
        .paras = {{1, ZVNoteStyle::sub}},
        .peer = ZVNotePeer{1, 4, 2, false, UINT64_MAX, true},
        .images = {{6, {kId, 640, 480, 9000, "image/png"}}}};
    ZVNoteFormat format =
        ZVNoteFormat::parse("R 0 5 65 odd chestnut 1\n\nR 7 9 0 mono - x more\nG 1 title\nG 1 sub\nJ 6 " + kId +
                            " 640 480 9000 image/png\nQ 1 4 2 2 18446744073709551615");
    EXPECT_EQ(format, expected);

    for (const QString& line :
         QStringList{"", "R 5 5 1 sf - 0", "R 0  5 1 sf - 0", "R 0 5 1 sf -", "G 1 huge", "Q 1 4 2 0 -1",
                     "X 1 2 3 4 5 6", "J 1 " + kId.toUpper() + " 1 1 1 image/png", "J 1 " + kId + " 0 1 1 image/png"}) {
        format.add(line);
        EXPECT_EQ(format, expected) << qPrintable(line);
    }
    EXPECT_TRUE(format.branded().paras.empty());
    EXPECT_EQ(format.branded().font({7, 8}), ZVNoteFont::sf);
}

TEST(NoteBarState, DescribesASelectionOrTheCharacterBeforeACaret) {
    using enum ZVNoteMix;
    const ZVNoteFormat format = ZVNoteFormat::parse("R 0 2 17 sf gold 2\nR 2 5 1 sf - 0\nR 8 9 32 sf - 0\nG 1 small");
    const struct {
        NoteRange sel;
        ZVNoteMix bold;
        std::optional<ZVNoteSize> size;
        bool highlighted;
        ZVNoteStyle style = ZVNoteStyle::body;
    } cases[] = {
        {{0, 0}, off, ZVNoteSize::s, false},
        {{0, 2}, on, ZVNoteSize::s, true},
        {{2, 2}, on, ZVNoteSize::s, true},
        {{0, 5}, on, {}, false},
        {{3, 8}, mixed, ZVNoteSize::m, false},
        {{5, 5}, on, ZVNoteSize::m, false, ZVNoteStyle::small},
        {{7, 9}, off, {}, false, ZVNoteStyle::small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const auto bar = ZVNoteBarState::of(format, "a🎸c\nefghi", c.sel, ZVNoteMarker::red);
        EXPECT_EQ(bar.bits.at(ZVNoteBits::bold), c.bold);
        EXPECT_EQ(bar.size, c.size);
        EXPECT_EQ(bar.markerOn, c.highlighted);
        EXPECT_EQ(bar.style, c.style);
    }
}

TEST(NotePositions, CountScalars) {
    const QString text = "a🎸é";
    EXPECT_EQ(ZVNotePos::utf16(text, 2), 3);
    EXPECT_EQ(ZVNotePos::utf16(text, -1), 0);
    EXPECT_EQ(ZVNotePos::scalars(text, 1, 1), (NoteRange{1, 2}));
    EXPECT_EQ(ZVNotePos::scalars(text, 3, 99), (NoteRange{2, 3}));
    EXPECT_EQ(ZVNoteFormat::range("e\u0301", text), (NoteRange{2, 3}));
}

TEST(NoteDemo, HasTheSameShapeInBothLanguages) {
    for (const bool ru : {false, true}) {
        const ZVNoteDemo::Tab tab = ZVNoteDemo::lyrics(ru, 1, 2);
        QStringList runs;
        for (const ZVNoteRun& run : tab.format.runs) {
            runs << QString("%1:%2:%3")
                        .arg(ZVNoteFormat::para(run.from, tab.text))
                        .arg(run.bits.rawValue)
                        .arg(run.markerSite);
        }
        EXPECT_EQ(runs.join(' '), "3:1:0 4:0:1 5:0:2 8:2:0 8:2:1 8:2:0") << "paragraph:flags:site";
        EXPECT_EQ(tab.format.state(ZVNoteBits::bold, tab.selection), ZVNoteMix::on);
        EXPECT_EQ(tab.peerCaret, tab.format.runs[2].to);
    }
}

TEST(NoteOps, WritesOneLineForEachChange) {
    using namespace ZVNoteOps;
    EXPECT_EQ(
        packet({mark({0, 5}, ZVNoteBits::strike, true), size({1, 2}, ZVNoteSize::m), font({1, 2}, ZVNoteFont::ny),
                marker({3, 4}, {}), para({4, 4}, ZVNoteStyle::sub), image(7, {kId, 640, 480, 9000, "image/png", kId}),
                presence(3, 1, true, true), newTab("a\nf 0 1 b 1"), ZVNoteOps::rename("Куплет")}),
        "\001T13\nf 0 5 s 1\nf 1 2 z -\nf 1 2 f ny\nf 3 4 h -\np 4 4 sub\nm 7 " + kId +
            " 640 480 9000 image/png\ny 3 1 2\nc a f 0 1 b 1\nr Куплет\n");
    EXPECT_EQ(cleanText("\001\001T\001"), "T\001");
}

TEST(NotePreferences, FallBackOrClampWhateverIsStored) {
    UserDefaults store;
    for (const auto& [stored, zoom] :
         {std::pair<std::int64_t, int>{0, 100}, {37, 50}, {54, 50}, {95, 100}, {INT64_MAX, 200}, {INT64_MIN, 50}}) {
        store.set("notepad.zoom", stored);
        EXPECT_EQ(ZVNoteZoom::load(&store), zoom) << stored;
    }
    store.set("notepad.marker", "chestnut");
    EXPECT_EQ(NoteMarkerPreference::load(&store, ZVNoteMarker::gold), ZVNoteMarker::gold);
    NoteMarkerPreference::save(ZVNoteMarker::purple, &store);
    EXPECT_EQ(NoteMarkerPreference::load(&store, ZVNoteMarker::gold), ZVNoteMarker::purple);
}

} // namespace
} // namespace zv
