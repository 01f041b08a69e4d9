#include "ui/screens/entry/account_button.h"

#include "ui/kit/design/layout.h"
#include "ui/screens/account/account_button.h"

namespace zv {

ArtistAccountButton::ArtistAccountButton(L10n t, const PerformerEnvironment& environment, QWidget* parent)
    : View(parent) {
    ZVAccountHub* account = environment.artistAccount;
    QWidget* button = nullptr;
    if (account) {
        const Live<ZVAccountStrings> strings = [t = std::move(t)] { return ZVAccountStrings::forLang(t.lang()); };
        button = new ZVAccountButton(*account, strings, false,
                                     [openAccount = environment.openArtistAccount] { callHost(openAccount); });
    }
    setLayout(row({}, {button}));
    shownWhen([account] { return account && account->isSignedIn(); }, this);
}

} // namespace zv
