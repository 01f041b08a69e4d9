#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/notepad/format_bar.h"
#include "ui/screens/session/session_texts.h"

#include <optional>

namespace zv {

/// The performer's view of the shared notebook, in the text panel or, `detached`, in a window of its own.
class NotepadContent : public View {
public:
    NotepadContent(SessionModel& model, const SessionTexts& t, bool detached, QWidget* parent = nullptr);

protected:
    void environmentChanged() override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QWidget* makeTabStrip();
    [[nodiscard]] QWidget* makeShownLine();
    [[nodiscard]] QWidget* makeEditorBox();
    [[nodiscard]] QWidget* makeEditor(bool still);
    [[nodiscard]] QWidget* makeToast();
    [[nodiscard]] QWidget* makeFooter();
    [[nodiscard]] QWidget* makeZoomOverlay();
    [[nodiscard]] ZVNoteActions actions();
    [[nodiscard]] QString peerName() const;
    void chooseImages();
    void closeFromViewer();

    SessionModel& model_;
    SessionTexts t_;
    bool detached_;
    Observable<bool> staticRendering_;
    Observable<std::optional<QString>> zoomImage_; ///< The id of the image in the viewer.
};

} // namespace zv
