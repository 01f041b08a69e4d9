#pragma once

/// The attributes of notepad text, and the words by which format texts and edit packets name them.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace zv {

/// Of a paragraph.
enum class ZVNoteStyle { title, sub, body, small };

enum class ZVNoteFont { sf, ny, mono };

/// A highlight colour.
enum class ZVNoteMarker { copper, gold, green, blue, pink, orange, purple, red, gray };

enum class ZVNoteSize { s = 0, m = 1, l = 2 };

/// The state of a flag over a range.
enum class ZVNoteMix { off, on, mixed };

[[nodiscard]] QString rawValue(ZVNoteStyle style);
[[nodiscard]] QString rawValue(ZVNoteFont font);
[[nodiscard]] QString rawValue(ZVNoteMarker marker);
[[nodiscard]] std::optional<ZVNoteStyle> noteStyleFromRawValue(const QString& word);
[[nodiscard]] std::optional<ZVNoteFont> noteFontFromRawValue(const QString& word);
[[nodiscard]] std::optional<ZVNoteMarker> noteMarkerFromRawValue(const QString& word);

/// Also knows the older words "chestnut" and "sand".
[[nodiscard]] std::optional<ZVNoteMarker> noteMarkerFromWord(const QString& word);

/// The numbers by which the notebook tells the two sides apart.
inline constexpr int kProducerNoteSite = 1;
inline constexpr int kPerformerNoteSite = 2;

/// The colour of a side's caret.
[[nodiscard]] ZVNoteMarker noteMarkerOfSite(int site);

/// Colours as 0xRRGGBB.
namespace NoteColors {

inline constexpr std::uint32_t copperRGB = 0xC8845A;
inline constexpr std::uint32_t goldRGB = 0xF4CC57;
inline constexpr std::uint32_t inkRGB = 0x1C1613;

/// In the order in which the palette shows them.
inline constexpr std::array palette{ZVNoteMarker::gold, ZVNoteMarker::orange, ZVNoteMarker::copper,
                                    ZVNoteMarker::red,  ZVNoteMarker::pink,   ZVNoteMarker::purple,
                                    ZVNoteMarker::blue, ZVNoteMarker::green,  ZVNoteMarker::gray};

} // namespace NoteColors

[[nodiscard]] std::uint32_t rgb(ZVNoteMarker marker);

[[nodiscard]] QString word(ZVNoteSize size);
[[nodiscard]] int points(ZVNoteSize size);
[[nodiscard]] ZVNoteSize smaller(ZVNoteSize size);
[[nodiscard]] ZVNoteSize larger(ZVNoteSize size);

/// A set of the flags of a run of text.
struct ZVNoteBits {
    enum Flag { bold = 1, italic = 2, underline = 4, strike = 8, sizeS = 16, sizeL = 32 };

    static constexpr int mask = 63;

    int rawValue = 0;

    /// From a flag, or several joined with `|`.
    constexpr ZVNoteBits(int flags = 0) : rawValue(flags) {}

    [[nodiscard]] constexpr bool contains(ZVNoteBits flags) const {
        return (rawValue & flags.rawValue) == flags.rawValue;
    }

    /// The letter of a single flag in an edit packet.
    [[nodiscard]] QString kind() const;
    [[nodiscard]] ZVNoteSize size() const;

    auto operator<=>(const ZVNoteBits&) const = default;
};

} // namespace zv
