#pragma once

/// One tab of the shared notebook: a replicated text with its marks, paragraph styles and images.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zv {
namespace notebook {

/// The author's role in the low 4 bits and a logical clock above them, so ids order by time first.
using Id = std::uint64_t;

enum class Role : std::uint8_t { producer = 1, performer = 2 };
enum class ParagraphStyle : std::uint8_t { body, title, sub, small };
enum class MarkKind : std::uint8_t { bold, italic, underline, strike, font, marker, size };

/// A paragraph's style and the id of the setting that gave it; the greatest id wins.
struct StyleSetting {
    ParagraphStyle style = ParagraphStyle::body;
    Id id = 0;
};

/// The peer's caret and selection, each end as the character before it (0 at the start).
struct Presence {
    Id from = 0;
    Id to = 0;
    int state = 0;
    std::uint32_t updates = 0;
    Role author = Role::producer;
};

} // namespace notebook

struct zv_nt_char {
    notebook::Id id = 0;
    notebook::Id after = 0; ///< The character it was inserted after; 0 is the start.
    char32_t code = 0;
    bool deleted = false;
    notebook::StyleSetting paragraph{}; ///< For a line feed: of the paragraph that follows it.
};

struct zv_nt_markrec {
    notebook::Id id = 0;
    notebook::Id from = 0; ///< 0 is the start of the tab.
    bool startsAfterFrom = false;
    notebook::Id to = 0; ///< 0 is the end of the tab.
    bool includesTo = false;
    notebook::MarkKind kind = notebook::MarkKind::bold;
    std::string value;
};

struct zv_nt_img {
    notebook::Id id = 0; ///< Of its U+FFFC character.
    std::string sha256;  ///< 64 lower-case hex digits.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t bytes = 0;
    std::string type;
};

struct zv_nt_tab {
    notebook::Id id = 0;
    std::uint64_t nameRevision = 0;
    std::string name;
    bool shared = false;
    bool closed = false;
    bool stale = false;     ///< The producer is announcing its tabs and has not named this one yet.
    bool requested = false; ///< The performer created it and the producer has not confirmed it yet.

    std::vector<zv_nt_char> characters; ///< In document order, deleted ones included.
    std::unordered_set<notebook::Id> characterIds;
    std::vector<zv_nt_markrec> marks;
    std::vector<zv_nt_img> images;
    notebook::StyleSetting firstParagraph;
    notebook::Presence presence;

    /// Only in the notebook's view record: what `zv_nt_text` gives for it.
    std::optional<std::string> viewText;

    /// Where the last search ended. Edits come in runs, so the next one starts there.
    mutable std::size_t searchHint = 0;
};

namespace notebook {

inline constexpr char32_t kImageCharacter = U'\uFFFC';
inline constexpr std::size_t kMaxMarks = 20'000;
inline constexpr std::size_t kMaxImages = 500;
/// Bounds that no session meets, so that a peer cannot make the notebook grow without end: a tab holds a paste of
/// a quarter of a million characters with room to spare, and the whole notebook stays under about 60 MB.
inline constexpr std::size_t kMaxTabs = 256;
inline constexpr std::size_t kMaxTabCharacters = 400'000; ///< Deleted ones included.
inline constexpr std::size_t kMaxCharacters = 800'000;    ///< Of all tabs together.

constexpr Id idOf(std::uint64_t clock, Role author) {
    return clock << 4 | static_cast<Id>(author);
}

/// States above 2 mean the same as 2.
constexpr int presenceState(std::uint64_t given) {
    return given < 2 ? static_cast<int>(given) : 2;
}

constexpr std::uint64_t clockOf(Id id) {
    return id >> 4;
}

constexpr Role authorOf(Id id) {
    return static_cast<Role>(id & 0xF);
}

[[nodiscard]] std::string_view nameOf(ParagraphStyle style);
[[nodiscard]] std::optional<ParagraphStyle> styleNamed(std::string_view name);
[[nodiscard]] char letterOf(MarkKind kind);
[[nodiscard]] std::optional<MarkKind> kindNamed(std::string_view letter);

[[nodiscard]] bool isValidMarkValue(MarkKind kind, std::string_view value);
[[nodiscard]] bool isValidImage(const zv_nt_img& image);

[[nodiscard]] std::optional<std::size_t> indexOf(const zv_nt_tab& tab, Id character);

/// The indices of the characters that are not deleted.
[[nodiscard]] std::vector<std::size_t> visibleIndices(const zv_nt_tab& tab);

/// What became of a change.
enum class Outcome { applied, notYet, refused, refusedByRights, overBounds };

// The merge rules. Each gives the same tab in whatever order the two sides' changes arrive, and as often.
Outcome insertCharacter(zv_nt_tab& tab, const zv_nt_char& character);
Outcome deleteCharacter(zv_nt_tab& tab, Id character);
Outcome storeStyle(zv_nt_tab& tab, Id lineFeed, StyleSetting setting);
Outcome storeMark(zv_nt_tab& tab, const zv_nt_markrec& mark);
Outcome storeImage(zv_nt_tab& tab, const zv_nt_img& image);

} // namespace notebook
} // namespace zv
