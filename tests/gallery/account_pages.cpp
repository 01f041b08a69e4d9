#include "support/views/gallery.h"
#include "ui/screens/account/account_button.h"
#include "ui/screens/account/account_tab_view.h"
#include "ui/screens/account/session_banner.h"

#include <ctime>

namespace zv {
namespace {

const double kNow = static_cast<double>(std::time(nullptr));

ZVAccountHub& previewHub(test::GalleryPage& page, bool signedIn) {
    return *page.keep<std::unique_ptr<ZVAccountHub>>(
        ZVAccountHub::preview(ZVAppKind::artist, signedIn, page.russian, kNow));
}

GALLERY_PAGE(Account, Tab) {
    const ZVAccountStrings& strings = ZVAccountStrings::forLang(page.russian ? ZVLang::ru : ZVLang::en);
    ZVAccountHub& signedIn = previewHub(page, true);
    signedIn.securityProvider = [] {
        return ZVAccountHub::Security{.secured = true, .code = 407, .peer = "Studio Nord"};
    };
    auto* tab = new ZVAccountTabView(signedIn, strings, [] { return kNow; });
    tab->setFixedWidth(380);
    auto* out = new ZVAccountTabView(previewHub(page, false), strings, [] { return kNow; });
    out->setFixedWidth(380);
    page.section("Tab", {tab, out});
}

GALLERY_PAGE(Account, Menu) {
    const ZVAccountStrings& strings = ZVAccountStrings::forLang(page.russian ? ZVLang::ru : ZVLang::en);
    ZVAccountHub& signedIn = previewHub(page, true);
    ZVAccountHub& signedOut = previewHub(page, false);
    page.section("Button", {new ZVAccountButton(signedIn, strings, false, {}),
                            new ZVAccountButton(signedOut, strings, false, {})});
    page.section("Menu", {accountMenu(signedIn, strings, {}, {}), accountMenu(signedOut, strings, {}, {})});
}

} // namespace
} // namespace zv
