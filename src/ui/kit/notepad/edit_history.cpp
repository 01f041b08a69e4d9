#include "ui/kit/notepad/edit_history.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

void moveBehind(std::vector<NoteEdit>& steps, NoteEdit peers) {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (peers.removedEnd() <= step->at) {
            step->at += peers.growth();
        } else if (peers.at >= step->removedEnd()) {
            peers.at += step->growth();
        } else {
            steps.erase(steps.begin(), step.base());
            return;
        }
    }
}

std::optional<NoteEdit> take(std::vector<NoteEdit>& from, std::vector<NoteEdit>& to) {
    if (from.empty()) return std::nullopt;
    NoteEdit step = std::move(from.back());
    from.pop_back();
    to.push_back(step.inverse());
    return step;
}

bool continuesWord(const NoteEdit& lastUndo, const NoteEdit& edit) {
    return edit.removed.isEmpty() && edit.inserted.size() == 1 && edit.at == lastUndo.removedEnd() &&
           !lastUndo.removed.isEmpty() && !lastUndo.removed.back().isSpace();
}

} // namespace

NoteEdit NoteEdit::between(const QString& before, const QString& after, std::optional<int> caret) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    qsizetype tail = 0;
    const auto growTail = [&](qsizetype limit) {
        while (tail < limit && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    };

    if (caret) growTail(std::min(shorter, after.size() - *caret));
    while (head < shorter - tail && before[head] == after[head]) ++head;
    growTail(shorter - head);
    if (head > 0 && before[head - 1].isHighSurrogate()) --head;
    if (tail > 0 && before[before.size() - tail].isLowSurrogate()) --tail;

    return {static_cast<int>(head), before.mid(head, before.size() - head - tail),
            after.mid(head, after.size() - head - tail)};
}

void NoteEditHistory::recordOwn(const NoteEdit& edit) {
    redo_.clear();
    if (canUndo() && continuesWord(undo_.back(), edit)) {
        undo_.back().removed += edit.inserted;
        return;
    }
    // Text cannot bring an image back, only an empty place: its removal is for good, like a peer's edit.
    NoteEdit undoable = edit;
    for (qsizetype index = edit.removed.size() - 1; index >= 0; --index) {
        if (edit.removed[index] != QChar::ObjectReplacementCharacter) continue;
        recordPeers({edit.at + static_cast<int>(index), edit.removed.mid(index, 1), {}});
        undoable.removed.remove(index, 1);
    }
    if (undoable.removed != undoable.inserted) undo_.push_back(undoable.inverse());
}

void NoteEditHistory::recordPeers(const NoteEdit& edit) {
    moveBehind(undo_, edit);
    moveBehind(redo_, edit);
}

std::optional<NoteEdit> NoteEditHistory::undo() {
    return take(undo_, redo_);
}

std::optional<NoteEdit> NoteEditHistory::redo() {
    return take(redo_, undo_);
}

} // namespace zv
