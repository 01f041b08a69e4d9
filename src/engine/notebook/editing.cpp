/// Local edits of a tab's text and formats.

#include "engine/notebook/fields.h"
#include "engine/notebook/outbox.h"
#include "engine/notebook/tab_list.h"
#include "engine/notebook/utf8.h"

#include <algorithm>
#include <span>
#include <utility>

namespace zv {

using namespace notebook;

namespace {

constexpr char kPacketMark = '\x01';
constexpr std::size_t kMaxCommandBytes = 1023;

/// The visible characters of a tab, as they were before an edit.
class VisibleText {
public:
    explicit VisibleText(const zv_nt_tab& tab) : firstStyle_(tab.firstParagraph.style) {
        for (const std::size_t index : visibleIndices(tab)) {
            codes += tab.characters[index].code;
            ids.push_back(tab.characters[index].id);
            styles_.push_back(tab.characters[index].paragraph.style);
        }
    }

    std::u32string codes;
    std::vector<Id> ids;

    /// The character in front of a position, which is clamped to the text; 0 at the start.
    [[nodiscard]] Id idBefore(std::size_t position) const {
        position = std::min(position, ids.size());
        return position == 0 ? 0 : ids[position - 1];
    }

    /// The position at which the paragraph that holds `position` begins.
    [[nodiscard]] std::size_t paragraphStart(std::size_t position) const {
        return std::u32string_view(codes).substr(0, position).rfind(U'\n') + 1;
    }

    [[nodiscard]] ParagraphStyle styleAt(std::size_t position) const {
        const std::size_t start = paragraphStart(position);
        return start == 0 ? firstStyle_ : styles_[start - 1];
    }

private:
    ParagraphStyle firstStyle_;
    std::vector<ParagraphStyle> styles_;
};

/// New ids are the greatest of all, so a local run goes directly behind `after`, in one piece.
void insertRun(zv_nt& book, zv_nt_tab& tab, Id after, std::u32string_view codes, ParagraphStyle style) {
    const std::size_t index = after == 0 ? 0 : *indexOf(tab, after) + 1;
    std::vector<zv_nt_char> run;
    for (const char32_t code : codes) {
        zv_nt_char& character = run.emplace_back(zv_nt_char{.id = newId(book), .after = after, .code = code});
        after = character.id;
        tab.characterIds.insert(character.id);
        queueInsert(book, tab, character);
        if (code == '\n' && style != ParagraphStyle::body) {
            character.paragraph = {style, newId(book)};
            queueStyle(book, tab, character.id, character.paragraph);
        }
    }
    tab.characters.insert(tab.characters.begin() + static_cast<std::ptrdiff_t>(index), run.begin(), run.end());
}

/// Replaces the old characters [from, to). Images come only through `zv_nt_image`, so none is typed here.
void replacePiece(zv_nt& book, zv_nt_tab& tab, const VisibleText& old, std::size_t from, std::size_t to,
                  std::u32string typed, ParagraphStyle style) {
    std::erase(typed, kImageCharacter);
    for (const Id id : std::span(old.ids).subspan(from, to - from)) {
        deleteCharacter(tab, id);
        queueDelete(book, tab, id);
    }
    insertRun(book, tab, old.idBefore(from), typed, style);
    if (from < to || !typed.empty()) ++book.changes;
}

/// False, with nothing changed, when the tab or the notebook has no room for what is typed.
bool replaceText(zv_nt& book, zv_nt_tab& tab, std::string_view utf8) {
    std::u32string codes = decodeUtf8(utf8);
    // The peer would refuse a NUL, and with it everything typed behind it.
    std::erase_if(codes, [](char32_t code) { return code == '\r' || code == 0; });

    const VisibleText old(tab);
    std::size_t from = static_cast<std::size_t>(std::ranges::mismatch(old.codes, codes).in1 - old.codes.begin());
    std::u32string_view removed = std::u32string_view(old.codes).substr(from);
    std::u32string_view typed = std::u32string_view(codes).substr(from);
    while (!removed.empty() && !typed.empty() && removed.back() == typed.back()) {
        removed.remove_suffix(1);
        typed.remove_suffix(1);
    }

    // Every old line feed of the changed middle is deleted, so all new ones split the paragraph where it begins.
    const ParagraphStyle style = old.styleAt(from);
    const auto typedImages = static_cast<std::size_t>(std::ranges::count(typed, kImageCharacter));
    if (!hasRoomFor(book, tab, typed.size() - typedImages)) return false;
    const bool imagesStay = std::ranges::count(removed, kImageCharacter) == std::ranges::count(typed, kImageCharacter);
    while (imagesStay && removed.find(kImageCharacter) != removed.npos) {
        const std::size_t oldLength = removed.find(kImageCharacter);
        const std::size_t newLength = typed.find(kImageCharacter);
        replacePiece(book, tab, old, from, from + oldLength, std::u32string(typed.substr(0, newLength)), style);
        from += oldLength + 1;
        removed.remove_prefix(oldLength + 1);
        typed.remove_prefix(newLength + 1);
    }
    replacePiece(book, tab, old, from, from + removed.size(), std::u32string(typed), style);
    return true;
}

void setStyle(zv_nt& book, zv_nt_tab& tab, Id lineFeed, ParagraphStyle style) {
    const StyleSetting setting{style, newId(book)};
    storeStyle(tab, lineFeed, setting);
    queueStyle(book, tab, lineFeed, setting);
}

bool runRangeCommand(zv_nt& book, Id tab, FieldReader& fields) {
    const std::size_t from = fields.number();
    const std::size_t to = fields.number();
    if (fields.letter() == 'f') {
        const MarkKind kind = fields.markKind();
        const std::string_view value = fields.text();
        return fields.finished() && zv_nt_mark(book, tab, from, to, kind, value) == 0;
    }
    if (fields.letter() == 'p') {
        const ParagraphStyle style = fields.style();
        return fields.finished() && zv_nt_para(book, tab, from, to, style) == 0;
    }
    const std::uint64_t state = fields.number();
    // Whatever follows the state is for later versions.
    std::ignore = fields.text();
    return fields.finished() && zv_nt_presence(book, tab, from, to, state) == 0;
}

bool runCommand(zv_nt& book, Id tab, std::string_view command) {
    if (command.size() < 2 || command.size() > kMaxCommandBytes || command[1] != ' ') return false;
    FieldReader fields(command);
    switch (fields.letter()) {
    case 'c': return zv_nt_tab_new(book, fields.text()) != 0;
    case 'r': return zv_nt_tab_ask_rename(book, tab, fields.text()) == 0;
    case 'm': {
        const std::size_t position = fields.number();
        const zv_nt_img image = fields.image();
        return fields.finished() && zv_nt_image(book, tab, position, image) == 0;
    }
    case 'f':
    case 'p':
    case 'y': return runRangeCommand(book, tab, fields);
    default: return false;
    }
}

int runPacket(zv_nt& book, Id tab, std::string_view packet) {
    takeLine(packet); // the header
    int result = 0;
    while (!packet.empty()) {
        const std::string_view command = takeLine(packet);
        if (!command.empty() && !runCommand(book, tab, command)) result = -1;
    }
    return result;
}

} // namespace

int zv_nt_set_text(zv_nt& book, Id id, std::string_view text) {
    if (text.starts_with(kPacketMark)) return runPacket(book, id, text);
    zv_nt_tab* tab = findOpenTab(book, id);
    if (tab == nullptr) return -1;
    if (replaceText(book, *tab, text)) return 0;
    ++book.editsOverBounds;
    return -1;
}

int zv_nt_mark(zv_nt& book, Id id, std::size_t from, std::size_t to, MarkKind kind, std::string_view value) {
    zv_nt_tab* tab = findOpenTab(book, id);
    if (tab == nullptr || !isValidMarkValue(kind, value) || tab->marks.size() == kMaxMarks) return -1;
    const VisibleText text(*tab);
    if (from >= to || to > text.ids.size()) return -1;

    // A marker stays on its characters; any other format grows when text is typed at its end.
    const bool includesTo = kind == MarkKind::marker;
    const Id following = to < text.ids.size() ? text.ids[to] : 0;
    const zv_nt_markrec mark{.id = newId(book),
                             .from = text.ids[from],
                             .to = includesTo ? text.ids[to - 1] : following,
                             .includesTo = includesTo,
                             .kind = kind,
                             .value = std::string(value)};
    storeMark(*tab, mark);
    queueMark(book, *tab, mark);
    ++book.changes;
    return 0;
}

int zv_nt_para(zv_nt& book, Id id, std::size_t from, std::size_t to, ParagraphStyle style) {
    zv_nt_tab* tab = findOpenTab(book, id);
    if (tab == nullptr) return -1;
    const VisibleText text(*tab);
    if (from > to || to > text.ids.size()) return -1;

    setStyle(book, *tab, text.idBefore(text.paragraphStart(from)), style);
    for (std::size_t position = from; position + 1 < to; ++position) {
        if (text.codes[position] == '\n') setStyle(book, *tab, text.ids[position], style);
    }
    ++book.changes;
    return 0;
}

int zv_nt_image(zv_nt& book, Id id, std::size_t position, zv_nt_img image) {
    zv_nt_tab* tab = findOpenTab(book, id);
    if (tab == nullptr || !isValidImage(image) || tab->images.size() == kMaxImages) return -1;
    if (!hasRoomFor(book, *tab, 1)) {
        ++book.editsOverBounds;
        return -1;
    }

    const zv_nt_char character{
        .id = newId(book), .after = VisibleText(*tab).idBefore(position), .code = kImageCharacter};
    image.id = character.id;
    insertCharacter(*tab, character);
    storeImage(*tab, image);
    queueInsert(book, *tab, character);
    queueImage(book, *tab, image);
    ++book.changes;
    return 0;
}

int zv_nt_presence(zv_nt& book, Id id, std::size_t from, std::size_t to, std::uint64_t state) {
    const zv_nt_tab* tab = findOpenTab(book, id);
    if (tab == nullptr) return -1;
    const VisibleText text(*tab);
    queuePresence(book, *tab, text.idBefore(from), text.idBefore(to), presenceState(state));
    return 0;
}

} // namespace zv
