#pragma once

#include "ui/kit/design/layout.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

/// The pane beside the stage: the notepad once the notebook has a tab, and until then the producer's lyrics.
class TextPanel : public Panel {
public:
    static constexpr int lineGap = 12;

    TextPanel(SessionModel& model, const SessionTexts& t, QWidget* parent = nullptr);
};

} // namespace zv
