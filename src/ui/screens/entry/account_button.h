#pragma once

#include "ui/kit/design/view.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/texts/l10n.h"

namespace zv {

/// The account button of the main window's headers, over the environment's account hub: the account kit's button
/// while someone is signed in, and otherwise nothing, taking no space. It follows the hub, so it comes as soon as a
/// sign-in ends and goes on sign-out.
class ArtistAccountButton : public View {
    Q_OBJECT

public:
    /// Takes `artistAccount`, which outlives it, and `openArtistAccount` from `environment`; without that action the
    /// menu's account settings item only closes the menu.
    ArtistAccountButton(L10n t, const PerformerEnvironment& environment, QWidget* parent = nullptr);
};

} // namespace zv
