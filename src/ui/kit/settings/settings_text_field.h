#pragma once

#include "ui/kit/design/layout.h"

namespace zv {

/// A frameless line editor that writes every edit to `text` and shows what the host then holds.
/// The host's echo of an edit leaves the caret, the selection and the undo history alone.
[[nodiscard]] QLineEdit* boundLineEdit(LiveText label, Binding<QString> text, LiveText prompt,
                                       const ZVRGB& promptColor);

/// A one-line text entry of a fixed width.
class ZVSettingsTextField : public Panel {
public:
    ZVSettingsTextField(LiveText label, Binding<QString> text, LiveText prompt, int width, QWidget* parent = nullptr);
};

} // namespace zv
