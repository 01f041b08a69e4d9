#pragma once

#include "base/notes/note_vocabulary.h"
#include "ui/kit/design/button.h"
#include "ui/kit/notepad/note_strings.h"

namespace zv {

/// Draws what a button shows into its bounds.
using NoteGlyph = std::function<void(QPainter& painter, const QRectF& bounds, const ZVRGB& ink)>;

[[nodiscard]] NoteGlyph letterGlyph(const QString& letter, const QFont& font);
[[nodiscard]] NoteGlyph symbolGlyph(const QString& name, const Font& font);

/// A button that is only its glyph. `label` is its name and its tooltip.
class NoteGlyphButton : public Button {
    Q_OBJECT

public:
    NoteGlyphButton(LiveText label, QSize size, NoteGlyph glyph, const ZVRGB& ink, Action action);

protected:
    void paint(QPainter& painter) override;

private:
    NoteGlyph glyph_;
    ZVRGB ink_;
};

/// A button of the format bar: dim at rest, bright when on or under the pointer.
class ZVNoteBarButton : public Button {
    Q_OBJECT

public:
    static constexpr int side = 22;

    ZVNoteBarButton(LiveText label, Live<ZVNoteMix> state, int width, Live<ZVNoteStrings> strings, Action act,
                    NoteGlyph content);

    using View::follow;
    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;

private:
    Live<ZVNoteMix> state_;
    Live<ZVNoteStrings> strings_;
    NoteGlyph content_;
};

} // namespace zv
