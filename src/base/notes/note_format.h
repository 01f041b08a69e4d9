#pragma once

#include "base/notes/note_position.h"
#include "base/notes/note_vocabulary.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace zv {

/// One formatted stretch of text; `to` is not included.
struct ZVNoteRun {
    int from = 0;
    int to = 0;
    ZVNoteBits bits;
    ZVNoteFont font = ZVNoteFont::sf;
    std::optional<ZVNoteMarker> marker;
    int markerSite = 0; ///< the side that set the highlight

    bool operator==(const ZVNoteRun&) const = default;
};

/// The other side's presence in a tab.
struct ZVNotePeer {
    int site = 0;
    int caret = 0;
    int sel = 0; ///< the other end of the selection
    bool typing = false;
    std::uint64_t seq = 0;
    bool left = false;

    bool operator==(const ZVNotePeer&) const = default;
};

/// The peer's caret as the editor draws it.
struct ZVNotePeerCaret {
    int pos = 0;
    ZVNoteMarker color = ZVNoteMarker::copper;
    QString name;

    bool operator==(const ZVNotePeerCaret&) const = default;
};

/// An image in the text, where it takes the one position of a U+FFFC.
struct ZVNoteImageRef {
    QString id;
    int width = 0;
    int height = 0;
    int bytes = 0;
    QString mime;
    int version = 1;

    bool operator==(const ZVNoteImageRef&) const = default;
};

/// The formatting of one tab, as the notebook last described it. It is replaced whole, never edited:
/// changes go to the notebook as edit packets. Over a caret, the character before it answers a query.
struct ZVNoteFormat {
    /// What `sample` applies to the first occurrence of each phrase.
    struct Sample {
        std::map<int, ZVNoteStyle> styles;
        std::vector<std::pair<QString, ZVNoteBits>> bits;
        std::vector<std::pair<QString, ZVNoteFont>> fonts;
        std::vector<std::tuple<QString, ZVNoteMarker, int>> markers; ///< with the site
        std::optional<ZVNotePeer> peer;
    };

    std::vector<ZVNoteRun> runs;
    std::map<int, ZVNoteStyle> paras; ///< by paragraph number; the others are body
    std::optional<ZVNotePeer> peer;
    std::map<int, ZVNoteImageRef> images; ///< by position

    /// Reads the notebook's format text. A line that is malformed or unknown is skipped.
    [[nodiscard]] static ZVNoteFormat parse(const QString& formatText);
    void add(const QString& line);

    /// As it is drawn: in the one font, without paragraph styles.
    [[nodiscard]] ZVNoteFormat branded() const;

    [[nodiscard]] std::optional<ZVNoteRun> run(int position) const;
    [[nodiscard]] ZVNoteStyle style(int para) const;
    [[nodiscard]] ZVNoteMix state(ZVNoteBits flags, NoteRange range) const;

    /// None when the range has several sizes.
    [[nodiscard]] std::optional<ZVNoteSize> size(NoteRange range) const;

    /// Whether all of the range is.
    [[nodiscard]] bool highlighted(NoteRange range) const;

    /// At the range's start.
    [[nodiscard]] ZVNoteFont font(NoteRange range) const;

    /// The number, from 0, of the paragraph that holds a position.
    [[nodiscard]] static int para(int position, const QString& text);

    /// A format for demo content.
    [[nodiscard]] static ZVNoteFormat sample(const QString& text, const Sample& recipe);

    /// Where a phrase first occurs, in this or a canonically equivalent spelling.
    [[nodiscard]] static std::optional<NoteRange> range(const QString& phrase, const QString& text);
    [[nodiscard]] static std::optional<int> end(const QString& phrase, const QString& text);

    bool operator==(const ZVNoteFormat&) const = default;
};

} // namespace zv
