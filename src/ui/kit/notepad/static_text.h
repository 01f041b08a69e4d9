#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/notepad/image_host.h"

#include <QImage>

#include <optional>

namespace zv {

/// A picture of a note, which stands in for the editor in a static rendering. It takes all the space offered.
class ZVNoteStaticText : public View {
    Q_OBJECT

public:
    struct Options {
        LiveText text = {};
        Live<ZVNoteFormat> format = {};
        Live<double> zoom = 1.0;
        Live<std::optional<NoteRange>> selection = {};
        Live<std::optional<ZVNotePeerCaret>> peer = {};
        LiveText placeholder = {}; ///< shown for an empty note
        Live<std::optional<ZVNoteImageHost>> images = {};
    };

    explicit ZVNoteStaticText(Options options, QWidget* parent = nullptr);

    /// The note on a clear ground, at least one point each way.
    [[nodiscard]] static QImage image(const Options& note, QSize size);

protected:
    void paint(QPainter& painter) override;

private:
    Options note_;
};

} // namespace zv
