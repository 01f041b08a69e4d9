// Builds formats for demo content from phrases of its text.

#include "base/notes/note_format.h"
#include "runtime/text.h"

#include <span>

namespace zv {
namespace {

std::optional<NoteRange> exactRange(const QString& phrase, const QString& text) {
    const qsizetype offset = phrase.isEmpty() ? -1 : text.indexOf(phrase);
    return offset < 0 ? std::nullopt : std::optional(ZVNotePos::scalars(text, offset, phrase.size()));
}

/// Joins equal neighbours into runs and leaves the plain ones out. The characters' own bounds are unset.
std::vector<ZVNoteRun> joinIntoRuns(const std::vector<ZVNoteRun>& characters) {
    std::vector<ZVNoteRun> runs;
    for (std::size_t position = 0; position < characters.size(); ++position) {
        if (characters[position] == ZVNoteRun()) continue;
        if (position == 0 || characters[position] != characters[position - 1]) {
            runs.emplace_back(characters[position]).from = int(position);
        }
        runs.back().to = int(position) + 1;
    }
    return runs;
}

} // namespace

ZVNoteFormat ZVNoteFormat::sample(const QString& text, const Sample& recipe) {
    std::vector<ZVNoteRun> characters(scalarCount(text));
    const auto charactersOf = [&](const QString& phrase) {
        const NoteRange found = exactRange(phrase, text).value_or(NoteRange());
        return std::span(characters).subspan(found.lower, found.length());
    };

    for (const auto& [phrase, flags] : recipe.bits) {
        for (ZVNoteRun& character : charactersOf(phrase)) character.bits.rawValue |= flags.rawValue;
    }
    for (const auto& [phrase, font] : recipe.fonts) {
        for (ZVNoteRun& character : charactersOf(phrase)) character.font = font;
    }
    for (const auto& [phrase, marker, site] : recipe.markers) {
        for (ZVNoteRun& character : charactersOf(phrase)) {
            character.marker = marker;
            character.markerSite = site;
        }
    }
    return {.runs = joinIntoRuns(characters), .paras = recipe.styles, .peer = recipe.peer};
}

std::optional<NoteRange> ZVNoteFormat::range(const QString& phrase, const QString& text) {
    std::optional<NoteRange> first = exactRange(phrase, text);
    for (const auto form : {QString::NormalizationForm_C, QString::NormalizationForm_D}) {
        const auto found = exactRange(phrase.normalized(form), text);
        if (found && (!first || found->lower < first->lower)) first = found;
    }
    return first;
}

std::optional<int> ZVNoteFormat::end(const QString& phrase, const QString& text) {
    const auto found = range(phrase, text);
    return found ? std::optional(found->upper) : std::nullopt;
}

} // namespace zv
