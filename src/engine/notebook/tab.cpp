#include "engine/notebook/tab.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace zv::notebook {
namespace {

constexpr std::array<std::string_view, 4> kStyleNames = {"body", "title", "sub", "small"};
constexpr std::string_view kMarkLetters = "biusfhz";
constexpr std::size_t kMaxMarkValueLength = 11;
constexpr std::size_t kSha256Digits = 64;
constexpr std::uint64_t kMaxImageSide = 65'535;
constexpr std::uint64_t kMaxImageBytes = std::uint64_t{32} << 20;

bool consistsOf(std::string_view text, std::string_view alphabet) {
    return text.find_first_not_of(alphabet) == std::string_view::npos;
}

bool isStartOrKnown(const zv_nt_tab& tab, Id character) {
    return character == 0 || tab.characterIds.contains(character);
}

auto spanOf(const zv_nt_markrec& mark) {
    return std::tie(mark.kind, mark.from, mark.startsAfterFrom, mark.to, mark.includesTo);
}

} // namespace

std::string_view nameOf(ParagraphStyle style) {
    return kStyleNames[static_cast<std::size_t>(style)];
}

std::optional<ParagraphStyle> styleNamed(std::string_view name) {
    const auto known = std::ranges::find(kStyleNames, name);
    if (known == kStyleNames.end()) return std::nullopt;
    return static_cast<ParagraphStyle>(known - kStyleNames.begin());
}

char letterOf(MarkKind kind) {
    return kMarkLetters[static_cast<std::size_t>(kind)];
}

std::optional<MarkKind> kindNamed(std::string_view letter) {
    const std::size_t index = kMarkLetters.find(letter);
    if (letter.size() != 1 || index == std::string_view::npos) return std::nullopt;
    return static_cast<MarkKind>(index);
}

bool isValidMarkValue(MarkKind kind, std::string_view value) {
    switch (kind) {
    case MarkKind::font:
    case MarkKind::marker:
        return !value.empty() && value.size() <= kMaxMarkValueLength &&
               consistsOf(value, "abcdefghijklmnopqrstuvwxyz0123456789-");
    case MarkKind::size: return value == "-" || value == "s" || value == "l";
    default: return value == "0" || value == "1";
    }
}

bool isValidImage(const zv_nt_img& image) {
    const auto within = [](std::uint64_t value, std::uint64_t limit) { return value >= 1 && value <= limit; };
    return image.sha256.size() == kSha256Digits && consistsOf(image.sha256, "0123456789abcdef") &&
           within(image.width, kMaxImageSide) && within(image.height, kMaxImageSide) &&
           within(image.bytes, kMaxImageBytes) && (image.type == "image/jpeg" || image.type == "image/png");
}

std::optional<std::size_t> indexOf(const zv_nt_tab& tab, Id character) {
    if (!tab.characterIds.contains(character)) return std::nullopt;
    const auto begin = tab.characters.begin();
    const auto hint = begin + static_cast<std::ptrdiff_t>(tab.searchHint);
    auto found = std::ranges::find(hint, tab.characters.end(), character, &zv_nt_char::id);
    if (found == tab.characters.end()) found = std::ranges::find(begin, hint, character, &zv_nt_char::id);
    tab.searchHint = static_cast<std::size_t>(found - begin);
    return tab.searchHint;
}

std::vector<std::size_t> visibleIndices(const zv_nt_tab& tab) {
    std::vector<std::size_t> visible;
    for (std::size_t index = 0; index < tab.characters.size(); ++index) {
        if (!tab.characters[index].deleted) visible.push_back(index);
    }
    return visible;
}

Outcome insertCharacter(zv_nt_tab& tab, const zv_nt_char& character) {
    if (tab.characterIds.contains(character.id)) return Outcome::applied;
    if (!isStartOrKnown(tab, character.after)) return Outcome::notYet;

    // Newer insertions at the same spot, and whatever was typed after them, have greater ids and stay in front.
    std::size_t index = character.after == 0 ? 0 : *indexOf(tab, character.after) + 1;
    while (index < tab.characters.size() && tab.characters[index].id > character.id) ++index;
    tab.characters.insert(tab.characters.begin() + static_cast<std::ptrdiff_t>(index), character);
    tab.characterIds.insert(character.id);
    return Outcome::applied;
}

Outcome deleteCharacter(zv_nt_tab& tab, Id character) {
    const std::optional<std::size_t> index = indexOf(tab, character);
    if (!index) return Outcome::notYet;
    tab.characters[*index].deleted = true;
    return Outcome::applied;
}

Outcome storeStyle(zv_nt_tab& tab, Id lineFeed, StyleSetting setting) {
    if (!isStartOrKnown(tab, lineFeed)) return Outcome::notYet;
    StyleSetting& stored = lineFeed == 0 ? tab.firstParagraph : tab.characters[*indexOf(tab, lineFeed)].paragraph;
    if (setting.id > stored.id) stored = setting;
    return Outcome::applied;
}

Outcome storeMark(zv_nt_tab& tab, const zv_nt_markrec& mark) {
    if (!isStartOrKnown(tab, mark.from) || !isStartOrKnown(tab, mark.to)) return Outcome::notYet;
    for (zv_nt_markrec& stored : tab.marks) {
        if (stored.id != mark.id && spanOf(stored) != spanOf(mark)) continue;
        if (mark.id > stored.id) stored = mark;
        return Outcome::applied;
    }
    if (tab.marks.size() == kMaxMarks) return Outcome::refused;
    tab.marks.push_back(mark);
    return Outcome::applied;
}

Outcome storeImage(zv_nt_tab& tab, const zv_nt_img& image) {
    const std::optional<std::size_t> index = indexOf(tab, image.id);
    if (!index) return Outcome::notYet;
    if (tab.characters[*index].code != kImageCharacter) return Outcome::refused;
    if (std::ranges::find(tab.images, image.id, &zv_nt_img::id) != tab.images.end()) return Outcome::applied;
    if (tab.images.size() == kMaxImages) return Outcome::refused;
    tab.images.push_back(image);
    return Outcome::applied;
}

} // namespace zv::notebook
