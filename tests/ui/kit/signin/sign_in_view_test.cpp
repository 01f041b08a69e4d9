#include "ui/kit/signin/sign_in_view.h"

#include "ui/kit/signin/sign_in_buttons.h"

#include "runtime/keyring/secure_store.h"
#include "support/qt/manual_clock.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"

#include <QLineEdit>
#include <QTest>

namespace zv {
namespace {

using Step = ZVSignInModel::Step;
using Field = ZVSignInField;

class SignInForm : public testing::Test {
protected:
    SignInForm() {
        auto client = std::make_shared<ZVAccountClient>(
            ZVApiRoute::fixed(QUrl("https://127.0.0.1:9")), [] { return ZVDeviceInfo{.id = "form"}; }, nullptr);
        session = std::make_shared<ZVAccountSession>(
            client, std::make_shared<ZVMemorySecureStore>(), clock, [](const QString&) {},
            ZVAccountSession::RefreshPolicy());
        google = std::make_shared<ZVFakeIdentityProvider>(ZVIdentityKind::google, nullptr);
        google->hold = true;
        model = std::make_shared<ZVSignInModel>(session, ZVLocale::en, Step::signIn,
                                                ZVIdentityProviders{.google = google}, clock);
    }

    ZVSignInView* form(ZVSignInView::Options options = {}) {
        auto* view = new ZVSignInView(model, "ARTIST", ZVSignInStrings(), std::move(options));
        host.emplace(view);
        test::settleViews();
        return view;
    }

    [[nodiscard]] QWidget* named(const QString& name) const { return test::findNamed(&*host, name); }
    [[nodiscard]] bool isShown(const QString& name) const {
        const QWidget* widget = named(name);
        return widget && widget->isVisibleTo(&*host);
    }

    test::ManualClock clock;
    std::shared_ptr<ZVAccountSession> session;
    std::shared_ptr<ZVFakeIdentityProvider> google;
    std::shared_ptr<ZVSignInModel> model;
    std::optional<test::ViewHost> host;
};

/// The columns of `image` that hold any ink.
std::pair<int, int> inkedColumns(const QImage& image) {
    const QRgb blank = image.pixel(0, 0);
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == blank) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return {first, last};
}

TEST(SignInButtons, ThePrimaryKeepsItsLookInsideADisabledForm) {
    auto* form = new QWidget;
    auto* button = new ZVSignInPrimaryButton(QString("Go"), [] { return true; }, 36, [] {}, form);
    button->setGeometry(0, 0, 200, 36);
    const test::ViewHost host(form, QSize(200, 36));
    form->setEnabled(false);
    test::settleViews();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(QColor(button->grab().toImage().pixel(6, 18)), QColor(ZVVantrell::copper));
}

TEST(SignInButtons, TheSpinnerTurnsARing14PointsAcross) {
    const test::ViewHost host(new ZVSignInSpinner, QSize(16, 16));
    // The strokes, 2 wide and centred on the circle, fill the 16-point frame.
    EXPECT_EQ(inkedColumns(host.findChild<ZVSignInSpinner*>()->grab().toImage()), std::pair(0, 15));
}

TEST_F(SignInForm, GivesEachPageItsFirstEntryAndEntriesWriteTheModel) {
    ZVSignInView* view = form();
    EXPECT_EQ(view->focusedField(), Field::email);
    QTest::keyClicks(view->entry(Field::email), "vera@example.org");
    EXPECT_EQ(model->email(), "vera@example.org");
    EXPECT_EQ(view->entry(Field::password)->echoMode(), QLineEdit::Password);

    test::Pointer().click(named("Create account"));
    test::settleViews();
    EXPECT_EQ(model->step(), Step::create);
    EXPECT_EQ(view->focusedField(), Field::name);
    EXPECT_TRUE(view->entry(Field::name)->hasFocus());
    EXPECT_EQ(view->entry(Field::password)->placeholderText(), "At least 10 characters");
    EXPECT_EQ(view->entry(Field::email)->text(), "vera@example.org") << "one entry serves every page";

    model->go(Step::forgotNew);
    test::settleViews();
    EXPECT_FALSE(isShown("Passwords don’t match"));
    QTest::keyClicks(view->entry(Field::newPassword), "a new password");
    QTest::keyClicks(view->entry(Field::confirmPassword), "a new");
    test::settleViews();
    EXPECT_TRUE(isShown("Passwords don’t match"));
    QTest::keyClicks(view->entry(Field::confirmPassword), " password");
    test::settleViews();
    EXPECT_FALSE(isShown("Passwords don’t match"));
}

TEST_F(SignInForm, SubmitsTheSixthDigitOnceAndDimsThePageWhileBusy) {
    ZVSignInView* view = form();
    model->go(Step::verify);
    test::settleViews();
    ASSERT_TRUE(view->entry(Field::code)->hasFocus());
    QTest::keyClicks(view->entry(Field::code), "12 34");
    test::settleViews();
    EXPECT_FALSE(model->busy());
    QTest::keyClicks(view->entry(Field::code), "56");
    // Nothing answers at the service's address, so the submission ends on the unreachable page.
    ASSERT_TRUE(test::spinUntil([&] { return model->unreachable() == ZVSignInModel::Retry(Step::verify); }));
    model->back();

    model->setBusyForShots(std::nullopt);
    test::settleViews();
    EXPECT_TRUE(isShown("Please wait"));
    EXPECT_TRUE(isShown("Cancel"));
    EXPECT_FALSE(isShown("Verify"));

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->step(), Step::verify);
    EXPECT_EQ(model->code(), "123456");
}

TEST_F(SignInForm, OffersTheProvidersThatItHasActionsFor) {
    int appleTaps = 0;
    form({.social = {.apple = [&] { ++appleTaps; }}});
    ASSERT_TRUE(isShown("Continue with Apple"));
    test::Pointer().click(named("Continue with Apple"));
    EXPECT_EQ(appleTaps, 1);
    test::Pointer().click(named("Continue with Google"));
    ASSERT_TRUE(test::spinUntil([&] { return google->isHolding(); }));
    test::settleViews();
    EXPECT_TRUE(isShown("Signing in…"));

    model->cancel();
    model->providers = ZVIdentityProviders::none();
    form();
    EXPECT_FALSE(isShown("Continue with Google"));
    EXPECT_FALSE(isShown("or"));
}

TEST_F(SignInForm, ShowsOnlyTheUnreachablePageUntilBack) {
    ZVSignInView* view = form({.onCancel = [] {}, .cancelTitle = QString("Close")});
    EXPECT_TRUE(isShown("Vantrell Artist"));
    EXPECT_TRUE(isShown("Close"));
    model->setUnreachableForShots(Step::signIn);
    test::settleViews();
    EXPECT_TRUE(isShown("Try Again"));
    EXPECT_FALSE(isShown("Sign In"));
    QTest::keyClick(named("Try Again")->parentWidget(), Qt::Key_Escape);
    test::settleViews();
    EXPECT_EQ(model->unreachable(), std::nullopt);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_TRUE(isShown("Sign In"));
    (void)view;
}

} // namespace
} // namespace zv
