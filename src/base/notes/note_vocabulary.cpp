#include "base/notes/note_vocabulary.h"

#include "base/notes/enum_words.h"

namespace zv {
namespace {

constexpr EnumWords<ZVNoteStyle, 4> kStyles{{"title", "sub", "body", "small"}};
constexpr EnumWords<ZVNoteFont, 3> kFonts{{"sf", "ny", "mono"}};
constexpr EnumWords<ZVNoteSize, 3> kSizes{{"s", "-", "l"}};
constexpr EnumWords<ZVNoteMarker, 9> kMarkers{
    {"copper", "gold", "green", "blue", "pink", "orange", "purple", "red", "gray"}};

constexpr std::array<std::uint32_t, 9> kMarkerColors{
    NoteColors::copperRGB, NoteColors::goldRGB, 0x8EDB8E, 0x82C8F5, 0xF5A0C8, 0xF5A55C, 0xB9A0F2, 0xF08078, 0xBDB8B2};
constexpr std::array kSizePoints{14, 17, 20};

} // namespace

QString rawValue(ZVNoteStyle style) {
    return kStyles.word(style);
}

QString rawValue(ZVNoteFont font) {
    return kFonts.word(font);
}

QString rawValue(ZVNoteMarker marker) {
    return kMarkers.word(marker);
}

std::optional<ZVNoteStyle> noteStyleFromRawValue(const QString& word) {
    return kStyles.parse(word);
}

std::optional<ZVNoteFont> noteFontFromRawValue(const QString& word) {
    return kFonts.parse(word);
}

std::optional<ZVNoteMarker> noteMarkerFromRawValue(const QString& word) {
    return kMarkers.parse(word);
}

std::optional<ZVNoteMarker> noteMarkerFromWord(const QString& word) {
    if (word == "chestnut") return ZVNoteMarker::copper;
    if (word == "sand") return ZVNoteMarker::gold;
    return kMarkers.parse(word);
}

ZVNoteMarker noteMarkerOfSite(int site) {
    return site == kProducerNoteSite ? ZVNoteMarker::copper : ZVNoteMarker::gold;
}

std::uint32_t rgb(ZVNoteMarker marker) {
    return kMarkerColors[static_cast<std::size_t>(marker)];
}

QString word(ZVNoteSize size) {
    return kSizes.word(size);
}

int points(ZVNoteSize size) {
    return kSizePoints[static_cast<std::size_t>(size)];
}

ZVNoteSize smaller(ZVNoteSize size) {
    return size == ZVNoteSize::l ? ZVNoteSize::m : ZVNoteSize::s;
}

ZVNoteSize larger(ZVNoteSize size) {
    return size == ZVNoteSize::s ? ZVNoteSize::m : ZVNoteSize::l;
}

QString ZVNoteBits::kind() const {
    switch (rawValue) {
    case bold: return "b";
    case italic: return "i";
    case underline: return "u";
    default: return "s";
    }
}

ZVNoteSize ZVNoteBits::size() const {
    if (contains(sizeS)) return ZVNoteSize::s;
    return contains(sizeL) ? ZVNoteSize::l : ZVNoteSize::m;
}

} // namespace zv
