#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zv {

/// One change of a text. Offsets count UTF-16 units and never split a pair.
struct NoteEdit {
    int at = 0;
    QString removed;
    QString inserted;

    /// The least change that turns `before` into `after`. Among repeated characters several would do:
    /// `caret` then picks the one that ends there.
    [[nodiscard]] static NoteEdit between(const QString& before, const QString& after, std::optional<int> caret = {});

    [[nodiscard]] int removedEnd() const { return at + static_cast<int>(removed.size()); }
    [[nodiscard]] int insertedEnd() const { return at + static_cast<int>(inserted.size()); }
    [[nodiscard]] int growth() const { return insertedEnd() - removedEnd(); }
    [[nodiscard]] NoteEdit inverse() const { return {at, inserted, removed}; }
};

/// Undo and redo for a text that two people edit: it takes back the user's own edits, and never the peer's.
class NoteEditHistory {
public:
    /// The letters of a word, typed in a row, make one step.
    void recordOwn(const NoteEdit& edit);

    /// Moves the steps to where their text now lies. One whose text the peer changed is forgotten,
    /// with those behind it.
    void recordPeers(const NoteEdit& edit);

    [[nodiscard]] bool canUndo() const { return !undo_.empty(); }
    [[nodiscard]] bool canRedo() const { return !redo_.empty(); }

    /// The edit to make, which must not be recorded.
    [[nodiscard]] std::optional<NoteEdit> undo();
    [[nodiscard]] std::optional<NoteEdit> redo();

private:
    // The last of each applies to the present text, and every other to the text that its successor leaves.
    std::vector<NoteEdit> undo_;
    std::vector<NoteEdit> redo_;
};

} // namespace zv
