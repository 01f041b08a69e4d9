#include "engine/notebook/notebook.h"
#include "engine/notebook/utf8.h"

#include <gtest/gtest.h>
#include <random>

namespace zv::notebook {
namespace {

const std::string kImage = std::string(64, 'a') + " 640 480 1000 image/png";

std::string textOf(zv_nt& book, std::uint64_t key) {
    const zv_nt_tab* tab = zv_nt_find(book, key);
    return tab != nullptr ? zv_nt_text(*tab) : "no such tab";
}

/// A producer and a performer with one shared tab.
class Notebooks : public testing::Test {
protected:
    Notebooks() {
        zv_nt_init(producer, Role::producer);
        zv_nt_init(performer, Role::performer);
        link(true);
        tab = zv_nt_tab_new(performer, "Lyrics");
        exchange();
    }

    void link(bool up) {
        zv_nt_link(producer, up);
        zv_nt_link(performer, up);
    }

    /// The whole lines among the first `bytes`.
    static void deliver(zv_nt& from, zv_nt& to, std::size_t bytes = 60'000) {
        const std::string_view waiting = zv_nt_out(from).substr(0, bytes);
        const std::size_t length = waiting.rfind('\n') + 1;
        zv_nt_rx(to, waiting.substr(0, length));
        zv_nt_out_done(from, length);
    }

    void exchange() {
        while (!zv_nt_out(producer).empty() || !zv_nt_out(performer).empty()) {
            deliver(producer, performer);
            deliver(performer, producer);
        }
    }

    int command(zv_nt& book, const std::string& lines) { return zv_nt_set_text(book, tab, "\x01T13\n" + lines); }
    std::string formats(zv_nt& book) { return textOf(book, tab | zv_nt::kViewBit); }

    void editAtRandom(zv_nt& book, std::mt19937& random) {
        const auto pick = [&](std::initializer_list<const char*> choices) {
            return choices.begin()[random() % choices.size()];
        };
        std::u32string codes = decodeUtf8(textOf(book, tab));
        const std::size_t from = random() % (codes.size() + 1);
        const std::size_t to = std::min(from + random() % 6, codes.size());
        const std::string range = std::to_string(from) + ' ' + std::to_string(to) + ' ';
        switch (random() % 8) {
        case 0:
            command(book, "f " + range + pick({"b 1", "b 0", "i 1", "z l", "z -", "f mono", "h copper", "h -"}));
            return;
        case 1: command(book, "p " + range + pick({"body", "title", "sub", "small"})); return;
        case 2: command(book, "m " + std::to_string(from) + ' ' + kImage); return;
        default:
            codes.replace(from, random() % 2 * (to - from),
                          decodeUtf8(pick({"la ", "припев", "🎸", "👩‍🎤", "\n", "a\nb", ""})));
            std::string text;
            for (const char32_t code : codes) appendUtf8(text, code);
            zv_nt_set_text(book, tab, text);
            EXPECT_EQ(textOf(book, tab), text);
        }
    }

    zv_nt producer;
    zv_nt performer;
    Id tab = 0;
};

TEST_F(Notebooks, ConvergeUnderRandomConcurrentEditsAndLostLinks) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        for (int step = 0; step < 40; ++step) {
            editAtRandom(random() % 2 == 0 ? producer : performer, random);
            if (random() % 4 == 0) deliver(producer, performer, random() % 400);
            if (random() % 4 == 0) deliver(performer, producer, random() % 400);
            if (random() % 50 == 0) link(!producer.linked);
        }
        if (!producer.linked) link(true);
        exchange();
        ASSERT_EQ(textOf(producer, tab), textOf(performer, tab)) << "round " << round;
        ASSERT_EQ(formats(producer), formats(performer)) << "round " << round;
    }
    for (const char* kind : {"R ", "\nG ", "\nJ "}) EXPECT_NE(formats(performer).find(kind), std::string::npos) << kind;
    EXPECT_EQ(producer.linesRefused + performer.linesRefused, 0U);
}

TEST_F(Notebooks, LoseNothingOfAPasteThatQueuesMoreThanFourMebibytes) {
    const std::string paste(250'000, 'x');
    EXPECT_EQ(zv_nt_set_text(performer, tab, paste), 0);
    EXPECT_GT(zv_nt_out(performer).size(), 4U << 20);
    exchange();
    EXPECT_TRUE(textOf(producer, tab) == paste);
}

TEST_F(Notebooks, SpeakTheAgreedLines) {
    zv_nt_set_text(performer, tab, "a\r\nб");
    EXPECT_EQ(
        command(performer, "y 0 0 0\nf 0 1 b 1\nf 0 3 h copper\np 2 2 title\nm 9 " + kImage + "\ny 1 3 7\nr  Verse"),
        0);
    EXPECT_EQ(zv_nt_out(performer), "I 18 34 0 97\nI 18 50 34 10\nI 18 66 50 1073\nM 18 82 b 1 34 0 50 0\n"
                                    "M 18 98 h copper 34 0 66 1\nS 18 114 50 title\nI 18 130 66 65532\nB 18 130 1 " +
                                        kImage + "\nY 18 34 66 2\nR 18 Verse\n");
    exchange();
    EXPECT_EQ(formats(producer),
              "R 0 1 1 sf copper 2\nR 1 3 0 sf copper 2\nG 1 title\nJ 3 " + kImage + "\nQ 2 1 3 2 1\n");
    EXPECT_EQ(zv_nt_at(performer, 0)->name, "Verse");
    EXPECT_EQ(textOf(performer, zv_nt::kViewBit), "V 2\n");
}

TEST_F(Notebooks, IgnoreWhatFollowsThePresenceState) {
    zv_nt_set_text(performer, tab, "ab");
    zv_nt_out_done(performer, zv_nt_out(performer).size());
    EXPECT_EQ(command(performer, "y 1 2 1 later fields"), 0);
    EXPECT_EQ(zv_nt_out(performer), "Y 18 34 50 1\n");
    EXPECT_EQ(command(performer, "y 0 1 0 "), 0);
    EXPECT_EQ(command(performer, "y 1 2 1x"), -1);
}

TEST_F(Notebooks, KeepFormatsOnTheirTextAsItIsEdited) {
    zv_nt_set_text(performer, tab, "abcdef");
    command(performer, "f 1 3 b 1\nf 1 3 h red\np 0 0 sub\nm 5 " + kImage);
    zv_nt_set_text(performer, tab, "abcXde\uFFFCf");
    zv_nt_set_text(performer, tab, "abcXd\nE\uFFFCF");
    EXPECT_EQ(formats(performer), "R 1 3 1 sf red 2\nR 3 4 1 sf - 0\nG 0 sub\nG 1 sub\nJ 7 " + kImage + '\n');
    command(performer, "f 2 4 b 0\nf 0 9 h -");
    zv_nt_set_text(performer, tab, "\uFFFCabcXd\nE\uFFFCF");
    EXPECT_EQ(formats(performer), "R 1 2 1 sf - 0\nG 0 sub\nG 1 sub\nJ 7 " + kImage + '\n');
}

TEST_F(Notebooks, RefuseBadEditsWithoutAChange) {
    zv_nt_set_text(performer, tab, "abc");
    const std::uint64_t changes = performer.changes;
    for (const std::string& bad : {std::string("f 0 2 z m"),
                                   {"f 0 2 h Copper"},
                                   {"f 0 2 f twelveletters"},
                                   {"f 2 2 b 1"},
                                   {"f 0 4 b 1"},
                                   {"p 0 1 huge"},
                                   {"p 0 4 sub"},
                                   {"y 0 x 0"},
                                   {"r  "},
                                   {"q 1"},
                                   {"cName"},
                                   "m 0 a" + kImage})
        EXPECT_EQ(command(performer, bad), -1) << bad;
    EXPECT_EQ(zv_nt_set_text(performer, tab + 16, "text"), -1);
    EXPECT_EQ(command(performer, ""), 0);
    EXPECT_EQ(performer.changes, changes);
}

TEST_F(Notebooks, RefuseBadLinesAndHoldEarlyOnes) {
    for (const char* bad :
         {"II 18 33 0 97", "I 18 33 0 55296", "I 18 35 0 97", "I 18 33 0 97 ", "I 18 18446744073709551601 0 97",
          "M 18 33 b 1 0 2 0 0", "S 18 33 0 big", "V 1", "C 34 name", "Y 99 0 0 0", "N 17 18446744073709551615 x"}) {
        const std::uint64_t before = performer.linesRefused;
        EXPECT_EQ(zv_nt_rx(performer, bad), 0) << bad;
        EXPECT_EQ(performer.linesRefused, before + 1) << bad;
    }
    zv_nt_rx(producer, "I 18 33 0 97\nH 18");
    EXPECT_EQ(std::pair(producer.linesRefused, producer.linesRefusedByRights), std::pair(2UL, 1UL));

    EXPECT_EQ(zv_nt_rx(performer, "X 18 49\nI 18 65 49 99\nI 18 49 33 98\n"), 0);
    EXPECT_EQ(zv_nt_rx(performer, "I 18 33 0 97"), 4);
    EXPECT_EQ(textOf(performer, tab), "ac");
}

// A peer that fills the queue of waiting lines with lines that can never apply, and then sends lines that do, must
// not cost the lines that wait for each that applies.
TEST_F(Notebooks, TakeAgainOnlyTheWaitingLinesThatWhatCameWaitedFor) {
    const std::string tabId = std::to_string(tab);
    const auto character = [](std::uint64_t clock) { return std::to_string(idOf(clock, Role::producer)); };
    std::string never;
    for (std::uint64_t clock = 1'000'000; never.size() < 60'000; ++clock)
        never += "X " + tabId + ' ' + character(clock) + '\n';
    EXPECT_EQ(zv_nt_rx(performer, never), 0);

    std::string typed;
    for (std::uint64_t clock = 100; clock < 1100; ++clock)
        typed += "I " + tabId + ' ' + character(clock) + ' ' + (clock == 100 ? "0" : character(clock - 1)) + " 97\n";
    EXPECT_EQ(zv_nt_rx(performer, typed), 1000);
    EXPECT_EQ(performer.linesRetried, 0U);

    // Typed backwards, each line waits for the one after it: each is taken again once, when that one comes.
    std::string backwards;
    for (std::uint64_t clock = 2100; clock > 2000; --clock)
        backwards += "I " + tabId + ' ' + character(clock) + ' ' + character(clock - 1) + " 98\n";
    std::string mark =
        "M " + tabId + ' ' + character(3000) + " b 1 " + character(2050) + " 0 " + character(2060) + " 1\n";
    EXPECT_EQ(zv_nt_rx(performer, mark + backwards), 0);
    EXPECT_EQ(zv_nt_rx(performer, "I " + tabId + ' ' + character(2000) + ' ' + character(1099) + " 98\n"), 102);
    EXPECT_EQ(performer.linesRetried, 102U);
    EXPECT_EQ(textOf(performer, tab), std::string(1000, 'a') + std::string(101, 'b'));
}

// A mark that names two characters which have not come waits for one of them; whichever comes first, it applies
// once both are there.
TEST(Notebook, TakesALineThatLacksTwoThingsOnceTheSecondComes) {
    const auto id = [](std::uint64_t clock) { return std::to_string(idOf(clock, Role::producer)); };
    const std::string tab = id(1);
    const std::string from = "I " + tab + ' ' + id(500) + " 0 97\n";
    const std::string to = "I " + tab + ' ' + id(501) + " 0 98\n";
    const std::string mark = "M " + tab + ' ' + id(600) + " b 1 " + id(500) + " 0 " + id(501) + " 1\n";
    for (const auto& [first, second] : {std::pair(from, to), std::pair(to, from)}) {
        zv_nt book;
        zv_nt_init(book, Role::performer);
        zv_nt_rx(book, "N " + tab + " 1 Lyrics\n");
        EXPECT_EQ(zv_nt_rx(book, mark), 0);
        EXPECT_EQ(zv_nt_rx(book, first), 1);
        EXPECT_EQ(zv_nt_rx(book, second), 2) << first << "came first";
        EXPECT_EQ(zv_nt_find(book, idOf(1, Role::producer))->marks.size(), 1U) << first << "came first";
    }
}

TEST_F(Notebooks, RefuseTabsBeyondTheirBoundAndGoOn) {
    std::string names;
    for (std::uint64_t clock = 100; clock < 100 + kMaxTabs; ++clock)
        names += "N " + std::to_string(idOf(clock, Role::producer)) + " 1 tab\n";
    zv_nt_rx(performer, names);
    EXPECT_EQ(zv_nt_count(performer), kMaxTabs);
    EXPECT_EQ(performer.linesOverBounds, 1U);
    EXPECT_EQ(zv_nt_tab_new(performer, "one more"), 0U);
    EXPECT_EQ(command(performer, "c one more"), -1);
    EXPECT_EQ(performer.editsOverBounds, 2U);
    EXPECT_EQ(zv_nt_count(performer), kMaxTabs);

    EXPECT_EQ(zv_nt_rx(performer, "I 18 33 0 97\nN " + std::to_string(tab) + " 9 Verse\n"), 2);
    EXPECT_EQ(textOf(performer, tab), "a");
    EXPECT_EQ(zv_nt_find(performer, tab)->name, "Verse");
}

TEST(Notebook, RefusesCharactersBeyondItsBoundsAndStaysAsItWas) {
    zv_nt book;
    zv_nt_init(book, Role::performer);
    const Id first = zv_nt_tab_new(book, "first");
    const Id second = zv_nt_tab_new(book, "second");
    const Id third = zv_nt_tab_new(book, "third");
    const std::string full(kMaxTabCharacters, 'x');
    ASSERT_EQ(zv_nt_set_text(book, first, full), 0);
    const std::uint64_t changes = book.changes;

    EXPECT_EQ(zv_nt_set_text(book, first, full + 'y'), -1);
    EXPECT_EQ(zv_nt_set_text(book, first, "\x01T13\nm 0 " + kImage), -1);
    EXPECT_EQ(zv_nt_rx(book, "I " + std::to_string(first) + " 17 0 97\n"), 0);
    EXPECT_EQ(std::pair(book.editsOverBounds, book.linesOverBounds), std::pair(2UL, 1UL));
    EXPECT_EQ(book.changes, changes);
    EXPECT_TRUE(textOf(book, first) == full);

    // Deleted characters still take room, so the tab stays full; the notebook's own bound comes next.
    EXPECT_EQ(zv_nt_set_text(book, first, "x"), 0);
    EXPECT_EQ(zv_nt_set_text(book, first, "xy"), -1);
    EXPECT_EQ(zv_nt_set_text(book, second, std::string(kMaxCharacters - kMaxTabCharacters, 'z')), 0);
    EXPECT_EQ(zv_nt_set_text(book, third, "a"), -1);
    EXPECT_EQ(textOf(book, third), "");
    EXPECT_EQ(book.editsOverBounds, 4U);
}

TEST_F(Notebooks, AgreeOnTheTabsAfterWorkingApart) {
    link(false);
    zv_nt_tab_close(producer, tab);
    const Id secret = zv_nt_tab_new(producer, "Private");
    zv_nt_set_text(producer, secret, "for the studio only");
    const Id mine = zv_nt_tab_new(performer, "two\nlines\xFF" + std::string(371, 'n') + "я");
    zv_nt_set_text(performer, mine, "offline");
    zv_nt_screen(performer, mine);
    link(true);
    EXPECT_EQ(zv_nt_out(producer), "V 2\nZ\nW 0\nE\n");
    exchange();

    ASSERT_EQ(zv_nt_count(performer), 1U);
    EXPECT_FALSE(zv_nt_at(performer, 0)->requested);
    EXPECT_EQ(zv_nt_find(producer, mine)->name, "two lines\uFFFD" + std::string(371, 'n'));
    EXPECT_EQ(textOf(producer, mine), "offline");
    EXPECT_EQ(producer.screenTab, mine);
}

} // namespace
} // namespace zv::notebook
