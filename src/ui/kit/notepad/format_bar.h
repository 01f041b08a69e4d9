#pragma once

#include "base/notes/note_bar_state.h"
#include "ui/kit/design/button.h"
#include "ui/kit/notepad/note_strings.h"

#include <optional>

namespace zv {

/// What the format bar asks of its host. Any may be left empty.
struct ZVNoteActions {
    std::function<void(ZVNoteBits)> toggle = {};
    std::function<void(ZVNoteStyle)> style = {};
    std::function<void(ZVNoteFont)> font = {};
    Action mark = {};
    std::function<void(std::optional<ZVNoteMarker>)> markColor = {}; ///< none removes the marker
    std::function<void(ZVNoteSize)> size = {};
    std::function<void(bool pdf)> exportAction = {}; ///< without it there is no export menu
    Action image = {};                               ///< without it there is no image button
};

/// The thin bar above a note. It installs no shortcuts: those in its tooltips belong to its host.
class ZVNoteFormatBar : public View {
    Q_OBJECT

public:
    static constexpr int barHeight = 26;

    /// Give `actions` as a getter when one of them comes and goes.
    ZVNoteFormatBar(Live<ZVNoteBarState> state, Live<ZVNoteStrings> strings, Live<ZVNoteActions> actions,
                    QWidget* parent = nullptr);

private:
    [[nodiscard]] QWidget* bit(ZVNoteBits flag, const QString& letter, const QFont& font);
    [[nodiscard]] QWidget* sizeButton(ZVNoteSize size, double glyphSize, const QString& shortcut);
    [[nodiscard]] QWidget* markerButton();
    [[nodiscard]] QWidget* imageButton();
    [[nodiscard]] QWidget* exportMenu();

    Live<ZVNoteBarState> state_;
    Live<ZVNoteStrings> strings_;
    Live<ZVNoteActions> actions_;
    Observable<bool> paletteOpen_;
};

} // namespace zv
