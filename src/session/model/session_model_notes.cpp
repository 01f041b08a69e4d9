/// The mirror of the producer's notebook, and the performer's edits to it.

#include "base/notes/note_ops.h"
#include "runtime/text.h"
#include "session/model/session_model.h"

#include <algorithm>

namespace zv {
namespace {

bool isWordCharacter(char32_t scalar) {
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar) || scalar == U'-' || scalar == U'\'';
}

/// Empty when the caret touches no word.
NoteRange wordAround(const QString& text, int caret) {
    const std::u32string scalars = toScalars(text);
    const int length = static_cast<int>(scalars.size());
    const int position = std::clamp(caret, 0, length);
    NoteRange word{position, position};
    while (word.lower > 0 && isWordCharacter(scalars[word.lower - 1])) --word.lower;
    while (word.upper < length && isWordCharacter(scalars[word.upper])) ++word.upper;
    return word;
}

NoteTabID defaultTab(const Notebook& notebook) {
    if (notebook.shown != 0) return notebook.shown;
    return notebook.tabs.empty() ? 0 : notebook.tabs.front().id;
}

} // namespace

void SessionModel::applyNotes(const Notebook& next) {
    const bool newlyShown = next.shown != 0 && next.shown != notebook->shown;
    notebook = next;
    if (newlyShown || !selectedNote()) noteSelected = defaultTab(next);
    if (newlyShown && !textOpen()) lyricsBadge = true;
    peerSeen(next);
}

NoteRange SessionModel::noteSelection(NoteTabID tab) const {
    const auto found = noteSel->find(tab);
    return found == noteSel->end() ? NoteRange() : found->second;
}

ZVNoteFormat SessionModel::noteFormat(NoteTabID tab) const {
    const NoteTab* note = notebook->tab(tab);
    return note ? note->format : ZVNoteFormat();
}

ZVNoteBarState SessionModel::noteBarState(NoteTabID tab) const {
    const NoteTab* note = notebook->tab(tab);
    return ZVNoteBarState::of(noteFormat(tab), note ? note->text : QString(), noteSelection(tab), noteMarker());
}

void SessionModel::selectNote(NoteTabID tab) {
    if (!notebook->tab(tab)) return;
    noteSelected = tab;
    reportNoteScreen();
}

void SessionModel::selectNoteRange(NoteRange range) {
    const NoteTabID tab = noteSelected();
    if (noteSel->contains(tab) && noteSelection(tab) == range) return;
    noteSel.edit()[tab] = range;
    sendPresence(false);
}

void SessionModel::editNote(const QString& text) {
    const QString cleaned = ZVNoteOps::cleanText(text);
    if (!selectedNote() || selectedNote()->text == cleaned) return;

    NoteTab& note = *notebook.edit().tab(noteSelected());
    // The runs' positions no longer fit; the next notebook brings the right ones.
    if (scalarCount(note.text) != scalarCount(cleaned)) note.format.runs.clear();
    note.text = cleaned;
    backend_->send(PerformerCommands::NoteEdit{note.id, cleaned});
    sendPresence(true);
}

void SessionModel::newNote(const QString& name, const QString& defaultName) {
    const QString trimmed = name.trimmed();
    if (canAddNote()) sendNoteOps(0, {ZVNoteOps::newTab(trimmed.isEmpty() ? defaultName : trimmed)});
}

void SessionModel::renameNote(NoteTabID tab, const QString& name) {
    const QString trimmed = name.trimmed();
    const NoteTab* note = notebook->tab(tab);
    if (!canAddNote() || trimmed.isEmpty() || !note || note->name == trimmed) return;
    sendNoteOps(tab, {ZVNoteOps::rename(trimmed)});
}

std::optional<NoteRange> SessionModel::noteTarget() const {
    const NoteTab* note = selectedNote();
    if (!note) return std::nullopt;
    const NoteRange selection = noteSelection(note->id);
    const NoteRange target = selection.isEmpty() ? wordAround(note->text, selection.lower) : selection;
    return target.isEmpty() ? std::nullopt : std::optional(target);
}

void SessionModel::toggleNoteBit(ZVNoteBits bit) {
    if (const auto range = noteTarget())
        noteOps({ZVNoteOps::mark(*range, bit, selectedNote()->format.state(bit, *range) != ZVNoteMix::on)});
}

void SessionModel::setNoteSize(ZVNoteSize size) {
    if (const auto range = noteTarget()) noteOps({ZVNoteOps::size(*range, size)});
}

void SessionModel::stepNoteSize(int step) {
    const auto range = noteTarget();
    if (!range) return;
    if (const auto size = selectedNote()->format.size(*range)) {
        setNoteSize(step < 0 ? smaller(*size) : larger(*size));
    } else {
        setNoteSize(ZVNoteSize::m); // mixed sizes meet in the middle
    }
}

void SessionModel::setNoteFont(ZVNoteFont font) {
    if (const auto range = noteTarget()) noteOps({ZVNoteOps::font(*range, font)});
}

void SessionModel::setNoteStyle(ZVNoteStyle style) {
    noteOps({ZVNoteOps::para(noteSelection(noteSelected()), style)});
}

void SessionModel::markNote() {
    const auto range = noteTarget();
    if (!range) return;
    const bool highlighted = selectedNote()->format.highlighted(*range);
    noteOps({ZVNoteOps::marker(*range, highlighted ? std::nullopt : std::optional(noteMarker()))});
}

void SessionModel::markNote(std::optional<ZVNoteMarker> color) {
    if (color) noteMarker = *color;
    if (const auto range = noteTarget()) noteOps({ZVNoteOps::marker(*range, color)});
}

void SessionModel::noteOps(const QStringList& lines) {
    if (selectedNote() && !lines.isEmpty()) sendNoteOps(noteSelected(), lines);
}

void SessionModel::sendNoteOps(NoteTabID tab, const QStringList& lines) {
    backend_->send(PerformerCommands::NoteOps{tab, ZVNoteOps::packet(lines)});
}

} // namespace zv
