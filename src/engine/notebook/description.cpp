/// A tab as the application reads it: its plain text, and the lines that describe its formats.

#include "engine/notebook/fields.h"
#include "engine/notebook/notebook.h"
#include "engine/notebook/utf8.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <unordered_map>

namespace zv {

using namespace notebook;

namespace {

constexpr unsigned kSmallBit = 16;
constexpr unsigned kLargeBit = 32;

struct Attributes {
    unsigned bits = 0; ///< Bold, italic, underline and strike by their `MarkKind`, then the two sizes.
    std::string_view font = "sf";
    std::string_view marker = "-";
    int markerAuthor = 0;

    bool operator==(const Attributes&) const = default;

    void apply(const zv_nt_markrec& mark) {
        switch (mark.kind) {
        case MarkKind::font: font = mark.value; break;
        case MarkKind::marker:
            marker = mark.value;
            if (marker != "-") markerAuthor = static_cast<int>(authorOf(mark.id));
            break;
        case MarkKind::size:
            if (mark.value != "-") bits |= mark.value == "s" ? kSmallBit : kLargeBit;
            break;
        default:
            if (mark.value == "1") bits |= 1U << static_cast<unsigned>(mark.kind);
        }
    }
};

/// The characters that no mark of one kind has claimed yet. Claimed runs are jumped over, so many long marks
/// cost no more than one.
class Unclaimed {
public:
    explicit Unclaimed(std::size_t characters) : next_(characters + 1) { std::iota(next_.begin(), next_.end(), 0); }

    std::size_t firstFrom(std::size_t index) {
        while (next_[index] != index) index = next_[index] = next_[next_[index]];
        return index;
    }

    void claim(std::size_t index) { next_[index] = index + 1; }

private:
    std::vector<std::size_t> next_;
};

/// The attributes of every character, deleted ones included. Of each kind, the newest covering mark decides.
std::vector<Attributes> resolveMarks(const zv_nt_tab& tab) {
    const std::size_t count = tab.characters.size();
    std::vector<Attributes> attributes(count);
    if (tab.marks.empty()) return attributes;

    std::unordered_map<Id, std::size_t> indices(count);
    for (std::size_t index = 0; index < count; ++index) indices.emplace(tab.characters[index].id, index);
    std::vector<const zv_nt_markrec*> newestFirst;
    newestFirst.reserve(tab.marks.size());
    for (const zv_nt_markrec& mark : tab.marks) newestFirst.push_back(&mark);
    std::ranges::sort(newestFirst, std::greater(), &zv_nt_markrec::id);

    std::unordered_map<MarkKind, Unclaimed> unclaimedByKind;
    for (const zv_nt_markrec* mark : newestFirst) {
        Unclaimed& unclaimed = unclaimedByKind.try_emplace(mark->kind, count).first->second;
        const std::size_t start = mark->from == 0 ? 0 : indices.at(mark->from) + (mark->startsAfterFrom ? 1 : 0);
        const std::size_t end = mark->to == 0 ? count : indices.at(mark->to) + (mark->includesTo ? 1 : 0);
        for (std::size_t index = unclaimed.firstFrom(start); index < end; index = unclaimed.firstFrom(index)) {
            attributes[index].apply(*mark);
            unclaimed.claim(index);
        }
    }
    return attributes;
}

std::string describeRuns(const zv_nt_tab& tab, const std::vector<std::size_t>& visible) {
    const std::vector<Attributes> attributes = resolveMarks(tab);
    std::string lines;
    for (std::size_t start = 0, end = 0; start < visible.size(); start = end) {
        const Attributes& run = attributes[visible[start]];
        while (end < visible.size() && attributes[visible[end]] == run) ++end;
        if (run != Attributes()) lines += lineOf('R', start, end, run.bits, run.font, run.marker, run.markerAuthor);
    }
    return lines;
}

std::string describeParagraphs(const zv_nt_tab& tab) {
    std::string lines;
    std::size_t number = 0;
    const auto describe = [&](ParagraphStyle style) {
        if (style != ParagraphStyle::body) lines += lineOf('G', number, nameOf(style));
        ++number;
    };
    describe(tab.firstParagraph.style);
    for (const zv_nt_char& character : tab.characters) {
        if (!character.deleted && character.code == '\n') describe(character.paragraph.style);
    }
    return lines;
}

std::string describeImages(const zv_nt_tab& tab, const std::vector<std::size_t>& visible) {
    std::string lines;
    for (std::size_t position = 0; position < visible.size(); ++position) {
        const zv_nt_char& character = tab.characters[visible[position]];
        if (character.code != kImageCharacter) continue;
        const auto image = std::ranges::find(tab.images, character.id, &zv_nt_img::id);
        if (image != tab.images.end()) lines += lineOf('J', position, *image);
    }
    return lines;
}

std::string describePresence(const zv_nt_tab& tab, const std::vector<std::size_t>& visible) {
    // Found by a walk rather than by the tab's index of ids, so that a copy of the tab without one describes it too.
    const auto positionBehind = [&](Id character) -> std::ptrdiff_t {
        if (character == 0) return 0;
        const auto found = std::ranges::find(tab.characters, character, &zv_nt_char::id);
        return std::ranges::upper_bound(visible, static_cast<std::size_t>(found - tab.characters.begin())) -
               visible.begin();
    };
    const Presence& presence = tab.presence;
    return lineOf('Q', static_cast<int>(presence.author), positionBehind(presence.from), positionBehind(presence.to),
                  presence.state, presence.updates);
}

} // namespace

std::string zv_nt_text(const zv_nt_tab& tab) {
    if (tab.viewText) return *tab.viewText;
    std::string text;
    for (const zv_nt_char& character : tab.characters) {
        if (!character.deleted) appendUtf8(text, character.code);
    }
    return text;
}

std::string zv_nt_fmt(const zv_nt_tab& tab, bool withPresence) {
    const std::vector<std::size_t> visible = visibleIndices(tab);
    std::string lines = describeRuns(tab, visible) + describeParagraphs(tab) + describeImages(tab, visible);
    if (withPresence && tab.presence.updates > 0) lines += describePresence(tab, visible);
    return lines;
}

} // namespace zv
