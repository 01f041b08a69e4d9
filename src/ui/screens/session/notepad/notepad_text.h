#pragma once

#include "session/model/vocabulary/session_values.h"
#include "ui/kit/notepad/note_strings.h"
#include "ui/screens/texts/l10n.h"

namespace zv {
class SessionModel;
}

/// The notepad's words, in the records that its kit takes, and the export of a tab.
namespace zv::NotepadText {

[[nodiscard]] ZVNoteStrings strings(const L10n& t);
[[nodiscard]] ZVNoteZoomStrings zoomStrings(const L10n& t);
/// `peer` is who has received an image.
[[nodiscard]] ZVNoteImageStrings imageStrings(const L10n& t, const QString& peer);

/// Opens a save dialog and returns. The file then gets the tab as it is now, whole or not at all;
/// a failure is shown in an alert.
void exportTab(const NoteTab& tab, bool pdf, const SessionModel& model, const L10n& t);

} // namespace zv::NotepadText
