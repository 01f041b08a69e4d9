#pragma once

// The pieces from which a host lays out the notepad's tabs.

#include "base/notes/note_vocabulary.h"
#include "ui/kit/design/button.h"

#include <vector>

namespace zv {

/// In points.
namespace ZVNoteHeader {
inline constexpr int height = 40;
inline constexpr int footerHeight = 30;
inline constexpr int tabSize = 13;
inline constexpr int underline = 2;
inline constexpr int plus = 22;
inline constexpr int privateDot = 5;
} // namespace ZVNoteHeader

/// The face of one tab. It takes no clicks itself: put it into a `Button`.
class ZVNoteTabLabel : public View {
    Q_OBJECT

public:
    /// `content` is a `title`, a field for renaming, or a box that shows one of the two.
    ZVNoteTabLabel(Live<bool> on, Live<bool> isPrivate, QWidget* content, QWidget* parent = nullptr);

    /// A tab's name in the font and the colour of the strip.
    [[nodiscard]] static QWidget* title(LiveText name, Live<bool> on);

protected:
    void paint(QPainter& painter) override;

private:
    Live<bool> on_;
};

class ZVNotePlusButton : public Button {
    Q_OBJECT

public:
    ZVNotePlusButton(LiveText label, Action action, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
};

/// Names with their marker colours. Short of room, it cuts the names.
class ZVNoteLegend : public View {
    Q_OBJECT

public:
    struct Entry {
        QString name;
        ZVNoteMarker color;

        bool operator==(const Entry&) const = default;
    };
    using Entries = std::vector<Entry>;

    explicit ZVNoteLegend(Live<Entries> entries, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    Live<Entries> entries_;
};

} // namespace zv
