#include "runtime/keyring/secure_store.h"
#include "support/qt/manual_clock.h"
#include "support/views/gallery.h"
#include "ui/kit/signin/sign_in_screen.h"
#include "ui/kit/signin/sign_in_view.h"

namespace zv {
namespace {

using Step = ZVSignInModel::Step;

/// A model on `step` that talks to no service, offering Google.
std::shared_ptr<ZVSignInModel> modelOn(test::GalleryPage& page, Step step) {
    static test::ManualClock clock;
    auto client = std::make_shared<ZVAccountClient>(
        ZVApiRoute::fixed(QUrl("https://api.zolvane.invalid")), [] { return ZVDeviceInfo{.id = "gallery"}; }, nullptr);
    auto session = std::make_shared<ZVAccountSession>(
        client, std::make_shared<ZVMemorySecureStore>(), clock, [](const QString&) {},
        ZVAccountSession::RefreshPolicy());
    auto google = std::make_shared<ZVFakeIdentityProvider>(ZVIdentityKind::google, nullptr);
    auto model = std::make_shared<ZVSignInModel>(session, page.russian ? ZVLocale::ru : ZVLocale::en, step,
                                                 ZVIdentityProviders{.google = google}, clock);
    page.keep<std::shared_ptr<ZVSignInModel>>(model);
    model->email = "vera.shatalova@example.org";
    return model;
}

QWidget* form(test::GalleryPage& page, const std::shared_ptr<ZVSignInModel>& model, bool withCancel = false) {
    const ZVSignInStrings strings = page.russian ? ZVSignInStrings::ru() : ZVSignInStrings::en();
    ZVSignInView::Options options;
    if (withCancel) {
        options.onCancel = [] {};
        options.cancelTitle = strings.cancel;
    }
    return new ZVSignInView(model, "ARTIST", strings, options);
}

GALLERY_PAGE(SignIn, Form) {
    auto signIn = modelOn(page, Step::signIn);
    signIn->password = "correct horse";
    signIn->report(ZVAccountError::Kind::invalidCredentials);
    auto create = modelOn(page, Step::create);
    create->name = "Vera";
    auto busy = modelOn(page, Step::signIn);
    busy->setBusyForShots(ZVIdentityKind::google);
    page.section("Sign in", {form(page, signIn, true), form(page, create), form(page, busy)});

    auto verify = modelOn(page, Step::verify);
    verify->code = "482";
    verify->setSentForTests(verify->currentDate() - 75);
    auto forgot = modelOn(page, Step::forgotEmail);
    auto fresh = modelOn(page, Step::forgotNew);
    fresh->newPassword = "a new password";
    fresh->confirmPassword = "a new pass";
    page.section("Codes", {form(page, verify), form(page, forgot), form(page, fresh)});

    auto unreachable = modelOn(page, Step::signIn);
    unreachable->setUnreachableForShots(Step::signIn);
    auto limited = modelOn(page, Step::forgotCode);
    ZVAccountError rateLimited(ZVAccountError::Kind::rateLimited);
    rateLimited.retryAfter = 150;
    limited->report(rateLimited);
    limited->setSentForTests(limited->currentDate() - 700);
    page.section("Trouble", {form(page, unreachable), form(page, limited)});
}

GALLERY_PAGE(SignIn, Screen) {
    auto model = modelOn(page, Step::signIn);
    auto* screen = new ZVSignInScreen("ARTIST", page.russian ? ZVLocale::ru : ZVLocale::en, model, std::nullopt, [] {});
    screen->setFixedSize(560, 560);
    page.section("Window", {screen});
}

} // namespace
} // namespace zv
