#pragma once

#include "ui/screens/session/artist_view_state.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

/// What the stage's picture and the tiles over it all go by. Its referents have to outlive them.
struct StageContext {
    SessionModel& model;
    SessionTexts t;
    ArtistViewState& view;
    LiveVideo video;

    [[nodiscard]] bool swapPossible() const;
    /// The performer is on the stage and the producer in the self view. A wish to swap that cannot be met
    /// at present is kept for later.
    [[nodiscard]] bool swapped() const;
    /// Whether the self view, as a picture or as its pill, is on the stage at all.
    [[nodiscard]] bool selfViewOnStage() const;
    /// Whether the self view is a picture rather than its pill.
    [[nodiscard]] bool selfPictureShown() const;
};

/// Whether the stage shows the producer, with or without lyrics beside it.
[[nodiscard]] bool stageShowsPerson(const SessionModel& model);

/// Puts the self view away or brings it back. In a session with video that switches the camera.
void toggleSelfView(SessionModel& model, ArtistViewState& view);

} // namespace zv
