#pragma once

#include "ui/kit/design/layout.h"
#include "ui/kit/notepad/note_strings.h"
#include "ui/kit/notepad/zoom_model.h"

#include <QImage>

namespace zv {

/// One image of a note, large, to be laid over the notepad. Make a new one for each image. It takes the
/// focus when it shows, and Escape goes back. The callbacks may delete it.
class ZVNoteZoomView : public Panel {
    Q_OBJECT

public:
    struct Options {
        QString path;
        int width = 0; ///< in pixels; used only when the file cannot be read
        int height = 0;
        LiveText title = {};
        Live<ZVNoteZoomStrings> strings = {};
        Action onBack = {};
        Action onCloseNotepad = {};
    };

    static constexpr ZVRGB background = ZVVantrell::well;

    explicit ZVNoteZoomView(Options options, QWidget* parent = nullptr);

    [[nodiscard]] ZVNoteZoomModel& model() { return model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QWidget* topBar();
    [[nodiscard]] QWidget* zoomControl();
    [[nodiscard]] LiveText text(QString ZVNoteZoomStrings::* field) const;

    Options options_;
    QImage bitmap_;
    ZVNoteZoomModel model_;
};

} // namespace zv
