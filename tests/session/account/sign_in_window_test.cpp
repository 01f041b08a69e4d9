#include "runtime/keyring/secure_store.h"
#include "services/account/service_fixture.h"
#include "session/account/account_hub.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/signin/sign_in_screen.h"
#include "ui/kit/signin/sign_in_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

namespace zv {
namespace {

using Step = ZVSignInModel::Step;
using Field = ZVSignInField;

const QString kVera = "vera@example.org";

/// The sign-in that fills the window, over the stand-in service, used with the keyboard and the clipboard.
class SignInWindow : public test::ServiceFixture {
protected:
    [[nodiscard]] bool start() {
        if (!startService()) return false;
        session = newAccountSession("window");
        hub = std::make_unique<ZVAccountHub>(
            ZVAccountHub::Parts{.session = session, .locale = [] { return ZVLocale::en; }, .clock = clock, .log = log});
        return true;
    }

    /// Opens the window's sign-in on `step`, as the idle screen does.
    void open(Step step) {
        host.reset();
        model = hub->beginWindowSignIn(step);
        auto* screen = new ZVSignInScreen(hub->appName, ZVLocale::en, model, std::nullopt, [] {});
        host.emplace(screen, QSize(520, 640));
        form = screen->form();
        test::settleViews();
    }

    void type(Field field, const QString& text) {
        ASSERT_NE(form, nullptr);
        QLineEdit* entry = form->entry(field);
        ASSERT_NE(entry, nullptr) << int(field);
        entry->setFocus();
        QTest::keyClicks(entry, text);
    }

    void pressReturn(Field field) { QTest::keyClick(form->entry(field), Qt::Key_Return); }

    /// Fills the form to create Vera's account and sends it; true once the window asks for her code.
    bool createVera() {
        open(Step::create);
        type(Field::name, "Vera");
        type(Field::email, kVera);
        type(Field::password, "ten chars!");
        pressReturn(Field::password);
        return test::spinUntil([&] { return model->step() == Step::verify; });
    }

    [[nodiscard]] bool signedIn() const { return hub->isSignedIn(); }
    [[nodiscard]] bool shows(const QString& name) const {
        const QWidget* widget = test::findNamed(&*host, name);
        return widget && widget->isVisibleTo(&*host);
    }

    std::shared_ptr<ZVAccountSession> session;
    std::unique_ptr<ZVAccountHub> hub;
    std::shared_ptr<ZVSignInModel> model;
    std::optional<test::ViewHost> host;
    ZVSignInView* form = nullptr;
};

TEST_F(SignInWindow, CreatesAnAccountFromAPastedCodeResetsItsPasswordAndSignsIn) {
    if (!start()) return;
    ASSERT_TRUE(createVera());
    test::settleViews();

    // The code as the mail has it, with its space, pasted into the cells.
    const QString mailed = service->accounts.mailedCode(kVera);
    QApplication::clipboard()->setText(mailed.left(3) + ' ' + mailed.mid(3));
    form->entry(Field::code)->setFocus();
    QTest::keySequence(form->entry(Field::code), QKeySequence::Paste);
    ASSERT_TRUE(test::spinUntil([&] { return signedIn(); }));
    EXPECT_EQ(hub->windowSignIn(), nullptr) << "the window's sign-in ends with success";

    hub->signOut();
    ASSERT_TRUE(test::spinUntil([&] { return !signedIn(); }));
    open(Step::signIn);
    test::Pointer().click(test::findNamed(&*host, "Forgot password?"));
    test::settleViews();
    ASSERT_EQ(model->step(), Step::forgotEmail);
    EXPECT_EQ(form->entry(Field::email)->text(), "");
    type(Field::email, kVera);
    pressReturn(Field::email);
    ASSERT_TRUE(test::spinUntil([&] { return model->step() == Step::forgotCode; }));
    test::settleViews();
    QTest::keyClicks(form->entry(Field::code), service->accounts.mailedCode(kVera, "reset_password"));
    ASSERT_TRUE(test::spinUntil([&] { return model->step() == Step::forgotNew; }));
    test::settleViews();
    type(Field::newPassword, "a new password");
    type(Field::confirmPassword, "a new password");
    pressReturn(Field::confirmPassword);
    ASSERT_TRUE(test::spinUntil([&] { return signedIn(); }));

    hub->signOut();
    ASSERT_TRUE(test::spinUntil([&] { return !signedIn(); }));
    open(Step::signIn);
    type(Field::email, kVera);
    type(Field::password, "a new password");
    pressReturn(Field::email);
    EXPECT_TRUE(test::spinUntil([&] { return signedIn(); }));
}

TEST_F(SignInWindow, ForgetsTheAddressThatWaitsForItsCodeOnceTheLastSignInCloses) {
    if (!start()) return;
    const auto waitsForCode = [&] {
        return std::holds_alternative<ZVAccountSession::NeedsVerification>(session->state());
    };
    ASSERT_TRUE(createVera());
    ASSERT_TRUE(waitsForCode());

    hub->openSignIn(false);
    hub->endWindowSignIn(false);
    EXPECT_TRUE(waitsForCode()) << "the dialog can still take the code";
    QWidget* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(window) && window->isVisible()) dialog = window;
    ASSERT_NE(dialog, nullptr);
    dialog->close();
    EXPECT_TRUE(test::spinUntil([&] { return !waitsForCode(); }));
    EXPECT_TRUE(std::holds_alternative<ZVAccountSession::SignedOut>(session->state()));
}

TEST_F(SignInWindow, ShowsTheUnreachablePageAndTriesAgainOnReturn) {
    if (!start()) return;
    service->accounts.addAccount(kVera, "correct horse", "Vera");
    open(Step::signIn);
    type(Field::email, kVera);
    type(Field::password, "correct horse");
    service->takeDown(Service::kApi);
    pressReturn(Field::password);
    ASSERT_TRUE(test::spinUntil([&] { return model->unreachable().has_value(); }));
    test::settleViews();
    EXPECT_TRUE(shows("Try Again"));
    EXPECT_FALSE(shows("Sign In"));

    service->bringUp(Service::kApi);
    QWidget* page = test::findNamed(&*host, "Try Again")->parentWidget();
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_TRUE(test::spinUntil([&] { return signedIn(); }));
}

// The window is wider than the form: an error that wraps at the form's width gets its lines, and the fields stay
// whole below it.
TEST_F(SignInWindow, AnErrorOfTwoLinesMakesTheFormTallerInsteadOfSqueezingItsFields) {
    if (!start()) return;
    open(Step::signIn);
    const int before = form->height();
    model->report(ZVAccountError(ZVAccountError::Kind::serverError));
    test::settleViews();
    const QWidget* plate = test::findNamed(&*host, "Something went wrong on our side. Try again in a moment.");
    ASSERT_NE(plate, nullptr);
    ASSERT_GT(plate->height(), 2 * QFontMetrics(plate->font()).height()) << "the message takes two lines";
    EXPECT_GE(form->height(), form->layout()->totalHeightForWidth(form->width()));
    EXPECT_GT(form->height(), before + plate->height());
}

// The dialog is 376 × 600 points, its title bar on top: on a netbook's screen at a large scale it is as high as the
// screen holds, and wider by the scroll bar that its form then needs, which would cover the buttons' right edge.
TEST(SignInDialog, IsAsHighAsTheScreenHoldsAndWiderByItsScrollBar) {
    const struct {
        const char* what;
        QSize available;
        QSize size;
    } cases[] = {
        {"a laptop", {1440, 875}, {376, 600}},
        {"just high enough", {1024, 628}, {376, 600}},
        {"1024 x 600 at 1.25", {819, 480}, {376 + 12, 452}},
        {"1024 x 600 at 1.5", {683, 400}, {376 + 12, 372}},
        {"no room at all", {683, 20}, {376 + 12, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(signInDialogSize(c.available, 28, 12), c.size) << c.what;
}

} // namespace
} // namespace zv
