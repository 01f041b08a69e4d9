#pragma once

#include "session/account/account_hub.h"
#include "session/invite/artist_idle.h"
#include "ui/kit/design/view.h"
#include "ui/screens/texts/l10n.h"

#include <QPointer>

namespace zv {

/// The main window of a performer who is signed out, with no contacts: join a session at once from an invite link,
/// without an account, or start signing in. A started sign-in takes this screen's place.
class ArtistJoinScreen : public View {
    Q_OBJECT

public:
    static constexpr int card = 360; ///< The width of the column.

    /// `idle` and `hub` outlive it.
    ArtistJoinScreen(ArtistIdle& idle, ZVAccountHub& hub, L10n strings, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QWidget* makeLinkField();
    [[nodiscard]] QWidget* makeSignInRow();

    ArtistIdle& idle_;
    ZVAccountHub& hub_;
    const L10n t_;
    QPointer<QWidget> editor_; ///< The link field, unless the screen is drawn for a picture.
};

} // namespace zv
