#include "engine/notebook/outbox.h"

#include "engine/notebook/fields.h"
#include "engine/util/cycle_code.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace notebook {
namespace {

bool travels(const zv_nt& book, const zv_nt_tab& tab) {
    return book.linked && !tab.closed && (book.role == Role::performer || tab.shared);
}

bool formatsTravel(const zv_nt& book, const zv_nt_tab& tab) {
    return travels(book, tab) && book.peerVersion2;
}

/// The producer's notebook is the master copy; the performer answers only for what it wrote.
bool answersFor(const zv_nt& book, Id id) {
    return id != 0 && (book.role == Role::producer || authorOf(id) == Role::performer);
}

void queueCharacters(zv_nt& book, const zv_nt_tab& tab) {
    for (const zv_nt_char& character : tab.characters) {
        if (answersFor(book, character.id)) queueInsert(book, tab, character);
    }
    for (const zv_nt_char& character : tab.characters) {
        if (character.deleted) queueDelete(book, tab, character.id);
    }
}

void queueFormats(zv_nt& book, const zv_nt_tab& tab) {
    for (const zv_nt_img& image : tab.images) {
        if (answersFor(book, image.id)) queueImage(book, tab, image);
    }
    for (const zv_nt_markrec& mark : tab.marks) {
        if (answersFor(book, mark.id)) queueMark(book, tab, mark);
    }
    if (answersFor(book, tab.firstParagraph.id)) queueStyle(book, tab, 0, tab.firstParagraph);
    for (const zv_nt_char& character : tab.characters) {
        if (answersFor(book, character.paragraph.id)) queueStyle(book, tab, character.id, character.paragraph);
    }
}

void announceAsProducer(zv_nt& book) {
    if (book.tabs.empty()) return;
    queueLine(book, lineOf('Z'));
    for (const zv_nt_tab& tab : book.tabs) {
        queueTabName(book, tab);
        queueCharacters(book, tab);
    }
    queueLine(book, lineOf('W', book.shownTab));
    queueLine(book, lineOf('E'));
}

void announceAsPerformer(zv_nt& book) {
    for (const zv_nt_tab& tab : book.tabs) {
        if (tab.requested) queueTabRequest(book, tab);
    }
    for (const zv_nt_tab& tab : book.tabs) queueCharacters(book, tab);
    if (book.screenTab != 0) queueLine(book, lineOf('A', book.screenTab));
}

} // namespace

void queueLine(zv_nt& book, const std::string& line) {
    if (!book.linked) return;
    queueVersion(book);
    // No size limit: a line dropped while the link is up would part the two notebooks without anyone knowing.
    book.output += line;
    ++book.linesQueued;
}

void queueVersion(zv_nt& book) {
    if (book.linked && !std::exchange(book.versionSent, true)) queueLine(book, lineOf('V', 2));
}

void queueTabName(zv_nt& book, const zv_nt_tab& tab) {
    if (travels(book, tab)) queueLine(book, lineOf('N', tab.id, tab.nameRevision, tab.name));
}

void queueTabRequest(zv_nt& book, const zv_nt_tab& tab) {
    queueLine(book, lineOf('C', tab.id, tab.name));
}

void queueInsert(zv_nt& book, const zv_nt_tab& tab, const zv_nt_char& character) {
    if (travels(book, tab)) queueLine(book, lineOf('I', tab.id, character.id, character.after, character.code));
}

void queueDelete(zv_nt& book, const zv_nt_tab& tab, Id character) {
    if (travels(book, tab)) queueLine(book, lineOf('X', tab.id, character));
}

void queueStyle(zv_nt& book, const zv_nt_tab& tab, Id lineFeed, StyleSetting setting) {
    if (formatsTravel(book, tab)) queueLine(book, lineOf('S', tab.id, setting.id, lineFeed, nameOf(setting.style)));
}

void queueMark(zv_nt& book, const zv_nt_tab& tab, const zv_nt_markrec& mark) {
    if (!formatsTravel(book, tab)) return;
    queueLine(book, lineOf('M', tab.id, mark.id, letterOf(mark.kind), mark.value, mark.from, mark.startsAfterFrom,
                           mark.to, mark.includesTo));
}

void queueImage(zv_nt& book, const zv_nt_tab& tab, const zv_nt_img& image) {
    if (formatsTravel(book, tab)) queueLine(book, lineOf('B', tab.id, image.id, 1, image));
}

void queuePresence(zv_nt& book, const zv_nt_tab& tab, Id from, Id to, int state) {
    if (!formatsTravel(book, tab)) return;
    if (const auto waiting = book.presenceLine)
        book.output.erase(*waiting, book.output.find('\n', *waiting) + 1 - *waiting);
    const std::string line = lineOf('Y', tab.id, from, to, state);
    queueLine(book, line);
    book.presenceLine = book.output.size() - line.size();
}

void queueAllFormats(zv_nt& book) {
    for (const zv_nt_tab& tab : book.tabs) queueFormats(book, tab);
}

} // namespace notebook

void zv_nt_link(zv_nt& book, bool up) {
    using namespace notebook;
    book.linked = up;
    book.output.clear();
    book.presenceLine.reset();
    book.versionSent = book.peerVersion2 = false;
    for (zv_nt_tab& tab : book.tabs) {
        if (std::exchange(tab.presence.state, 0) != 0) ++book.changes;
    }
    if (book.role == Role::producer) {
        book.screenTab = 0;
        announceAsProducer(book);
    } else {
        announceAsPerformer(book);
    }
}

ZV_SESSION_ROUND_CODE std::string_view zv_nt_out(const zv_nt& book) {
    return book.output;
}

void zv_nt_out_done(zv_nt& book, std::size_t bytesSent) {
    book.output.erase(0, bytesSent);
    if (book.presenceLine && *book.presenceLine >= bytesSent)
        *book.presenceLine -= bytesSent;
    else
        book.presenceLine.reset();
}

} // namespace zv
