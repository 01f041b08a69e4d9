#pragma once

#include "session/invite/artist_idle.h"
#include "session/model/vocabulary/performer_video_views.h"
#include "ui/kit/contacts/contacts_screen.h"
#include "ui/kit/design/view.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/texts/l10n.h"

namespace zv {

/// What the main window shows while no session runs: the way in from an invite link, opened with a button or with
/// Ctrl+V and checked as it is typed. It starts nothing itself; every action goes to `ArtistIdle`.
class ArtistIdleScreen : public View {
    Q_OBJECT

public:
    /// `idle` and `contacts` outlive it. Of `environment` it takes the settings action, without which the header has
    /// no settings button, and the account hub and action of its account button (`ArtistAccountButton`). With
    /// `contacts`, their start view takes the place of the branded card.
    ArtistIdleScreen(ArtistIdle& idle, L10n t, const PerformerEnvironment& environment = {},
                     ZVContactsScreen* contacts = nullptr, QWidget* parent = nullptr);

    /// The line under the field or the button, and whether it warns.
    struct Message {
        RK key;
        bool warns = false;
        std::optional<QString> host; ///< For `gj_idle_to`.

        bool operator==(const Message&) const = default;
    };
    [[nodiscard]] static Message message(const ArtistIdle& idle);
    /// The title over the way in: ready, unless the engine cannot record for want of disk space.
    [[nodiscard]] static RK title(const ArtistIdle& idle);

protected:
    void paint(QPainter& painter) override;

private:
    [[nodiscard]] QWidget* makeHeader(const PerformerEnvironment& environment) const;
    [[nodiscard]] QWidget* makeContent();
    [[nodiscard]] QWidget* makeContacts(ZVContactsScreen& contacts);
    [[nodiscard]] QWidget* makeOpenButton();
    [[nodiscard]] QWidget* makeLinkField();

    ArtistIdle& idle_;
    const L10n t_;
    const bool hasContacts_;
    /// The link typed into the contacts' lead; it is not the idle model's, and stays as typed.
    Observable<QString> contactsLink_;
};

} // namespace zv
