#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/notepad/note_strings.h"

#include <optional>

namespace zv {

/// The marker colours, and a row that removes the marker. It lies on its pop-over's background.
class ZVNoteMarkerPalette : public View {
    Q_OBJECT

public:
    using Pick = std::function<void(std::optional<ZVNoteMarker>)>;

    static constexpr int columns = 3;

    ZVNoteMarkerPalette(Live<ZVNoteMarker> current, Live<ZVNoteStrings> strings, Pick pick, QWidget* parent = nullptr);
};

} // namespace zv
