#pragma once

#include "session/model/vocabulary/session_values.h"
#include "ui/kit/design/view.h"
#include "ui/screens/session/session_texts.h"

#include <functional>
#include <map>

class QLineEdit;

namespace zv {

/// Edits a tab's name in place. Return or a click elsewhere ends it with the typed name, Escape with the old one.
class NoteRenameField : public View {
public:
    /// `done` is called once. The field starts with `initial`; Escape ends it with what `initial` gives then, which
    /// the producer may have renamed meanwhile.
    NoteRenameField(std::function<QString()> initial, std::function<void(const QString&)> done,
                    QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<QString()> initial_;
    std::function<void(const QString&)> done_;
    QLineEdit* field_;
};

/// A button for each tab of the notebook. Each lasts as long as its tab, so a rename survives the arrival of another.
class NotepadTabs : public View {
public:
    NotepadTabs(SessionModel& model, const SessionTexts& t, QWidget* parent = nullptr);

private:
    void showTabs(const std::vector<NoteTabID>& ids);
    /// Qt gives a widget that joins a window late the last turn of Tab there: a tab that comes later takes its turn
    /// beside its neighbours instead, after the tab before it, or before the first tab that stayed.
    static void orderBesideNeighbours(const std::vector<QWidget*>& shown, const std::vector<bool>& added);

    SessionModel& model_;
    SessionTexts t_;
    std::vector<NoteTabID> ids_;
    std::map<NoteTabID, QWidget*> buttons_;
};

} // namespace zv
