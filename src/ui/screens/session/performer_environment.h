#pragma once

#include "session/model/vocabulary/performer_video_views.h"
#include "ui/kit/design/live.h"

#include <QString>

#include <optional>

namespace zv {

class ZVAccountHub;

/// An invite that arrived during a session.
struct InviteOffer {
    bool canSwitch = false; ///< The running session may be interrupted now.
    Action onSwitch = {};
    Action onDismiss = {};
};

/// A link that arrived during a session and was refused, told in the words of the main screen.
struct LinkRefusal {
    enum class Why {
        notALink,  ///< no invitation link
        foreign,   ///< it leads to a server outside the service
        cutShort,  ///< an invitation without its key, the part after "#"
        elsewhere, ///< a whole invitation to another room, which the session that runs keeps out
    };
    Why why = Why::notALink;
    Action onDismiss = {};
};

/// None while the session has no video layer.
using LiveVideo = Live<std::optional<PerformerVideoViews>>;

/// What the application hands to the performer's screen besides the session. Everything is optional:
/// what is left empty does not show.
struct PerformerEnvironment {
    LiveVideo performerVideo = {};
    Live<std::optional<QString>> audioBanner = {};
    Live<std::optional<InviteOffer>> inviteOffer = {};
    Live<std::optional<LinkRefusal>> linkRefusal = {};
    /// Without it the header has no account, help or settings button.
    Action openArtistSettings = {};
    /// The application's account hub, which outlives the screens; none means no account button and no sign-in gate.
    ZVAccountHub* artistAccount = nullptr;
    /// Opens the account's settings; without it the account menu's settings item does nothing.
    Action openArtistAccount = {};
    /// The header's account button. The session's screens cannot make it themselves; the application makes it from
    /// `artistAccount` and `openArtistAccount`, and it draws nothing and takes no space unless someone is signed in.
    ViewFactory accountButton = {};
    /// The idle screen, over the application's idle model, account hub and contacts.
    ViewFactory idleScreen = {};
    /// A sign-in that fills the window; it takes the idle screen's place while `showsSignIn` holds.
    ViewFactory signInScreen = {};
    Live<bool> showsSignIn = false;
    /// Shows the self view's buttons without a pointer, for screenshots.
    bool artistPipHover = false;
};

} // namespace zv
