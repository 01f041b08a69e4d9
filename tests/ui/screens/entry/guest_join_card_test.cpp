// The guest join card on each of its screens, the overlay that holds it, and the update bar.

#include "support/basics/build_paths.h"
#include "support/qt/spin.h"
#include "support/views/view_host.h"
#include "ui/kit/meters/render.h"
#include "ui/screens/entry/guest_join_card.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>

namespace zv {
namespace {

using Screen = GuestJoin::Screen;

const QString kRoomLink = "https://eu1.zolvane.invalid/j/abcdefgh";
const QString kKey = '#' + QString(64, 'a');

/// A room that answers each join as the test says.
struct ScriptedRoom : ArtistRoomBackend {
    Task<> join(ZVRoomInvite, QString) override {
        const Promise<> pending = answer = Promise<>();
        co_await pending;
    }
    void bye() override { ++byes; }
    void setOnEvent(RoomEventHandler) override {}

    Promise<> answer;
    int byes = 0;
};

struct Card : testing::Test {
    /// Arrives with a link, and asks to join as Maria.
    void knock() {
        join.cancel();
        join.arrived(kRoomLink + kKey);
        join.name = "Maria";
        join.join();
        test::drain();
    }
    void refuse(const ZVRoomError& error) {
        room->answer.reject(error);
        test::drain();
    }

    const std::shared_ptr<ScriptedRoom> room = std::make_shared<ScriptedRoom>();
    GuestJoin join{room, [](const QString&) {}};
};

TEST_F(Card, EachScreenFitsTheCardInBothLanguages) {
    const std::pair<const char*, std::function<void()>> screens[] = {
        {"link", [this] { join.arrived(kRoomLink); }},
        {"name", [this] { join.arrived(kRoomLink + kKey); }},
        {"joining", [this] { knock(); }},
        {"busy",
         [this] {
             knock();
             refuse(ZVRoomError::Kind::waitingFull);
         }},
        {"waiting",
         [this] {
             knock();
             room->answer.resolve();
             test::drain();
         }},
        {"waiting-refused",
         [this] {
             knock();
             room->answer.resolve();
             test::drain();
             join.refuseForeign("https://elsewhere.test/j/abcdefgh" + kKey);
         }},
        {"waiting-elsewhere",
         [this] {
             knock();
             room->answer.resolve();
             test::drain();
             static_cast<void>(join.keepWaiting());
         }},
        {"inactive",
         [this] {
             knock();
             refuse(ZVRoomError::Kind::unavailable);
         }},
        {"update",
         [this] {
             knock();
             refuse(ZVRoomError::updateRequired(ZVRoomApp::artist));
             join.updateProgress({GuestJoin::UpdateState::downloading, 0.5});
         }},
        {"studio-old",
         [this] {
             knock();
             refuse(ZVRoomError::updateRequired(ZVRoomApp::studio));
         }},
    };
    for (const auto& [name, enter] : screens) {
        join.close();
        enter();
        ASSERT_TRUE(join.showsCard()) << name;
        for (const ZVLang lang : kAllLangs) {
            GuestJoinCard card(join, L10n(lang, "Anna"));
            const QString file = QString("entry/card-%1.%2.png").arg(name, rawValue(lang));
            const auto picture = ZVRender::image(card, GuestJoinCard::size);
            ASSERT_TRUE(picture);
            EXPECT_TRUE(picture->image().save(QString::fromStdString(test::artifactPath(file.toStdString()))));
            EXPECT_EQ(ZVRender::truncation(card, GuestJoinCard::size), std::nullopt) << file.toStdString();
        }
    }
}

TEST_F(Card, TheNameFieldJoinsOnReturnOnlyWithANameAndNotWhileJoining) {
    join.arrived(kRoomLink + kKey);
    GuestJoinCard card(join, L10n(ZVLang::en));
    card.show();
    test::settleViews();
    auto* field = card.findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "   ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(join.screen(), Screen::name);

    QTest::keyClicks(field, "Maria");
    EXPECT_EQ(join.name(), "   Maria");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(join.screen(), Screen::joining);
    test::settleViews();
    field = card.findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->isEnabled());
}

TEST_F(Card, SigningInFromTheNameScreenPutsTheAccountsNameInPlaceOfTheField) {
    Observable<QString> account;
    join.accountName = [&account] { return account(); };
    join.isSignedIn = [&account] { return !account().isEmpty(); };
    join.arrived(kRoomLink + kKey);
    GuestJoinCard card(join, L10n(ZVLang::en));
    card.show();
    test::settleViews();
    EXPECT_TRUE(card.findChild<QLineEdit*>());
    const auto shows = [&card](const QString& text) {
        return std::ranges::any_of(card.findChildren<QWidget*>(), [&](const QWidget* widget) {
            return widget->isVisible() && widget->accessibleName() == text;
        });
    };
    EXPECT_TRUE(shows("Sign in"));

    account = "Maria Signed";
    test::settleViews();
    EXPECT_FALSE(card.findChild<QLineEdit*>());
    EXPECT_FALSE(shows("Sign in"));
    EXPECT_TRUE(join.canJoin());
    for (const ZVLang lang : kAllLangs) {
        GuestJoinCard shown(join, L10n(lang, "Anna"));
        const QString file = QString("entry/card-name-signed-in.%1.png").arg(rawValue(lang));
        const auto picture = ZVRender::image(shown, GuestJoinCard::size);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->image().save(QString::fromStdString(test::artifactPath(file.toStdString()))));
        EXPECT_EQ(ZVRender::truncation(shown, GuestJoinCard::size), std::nullopt) << file.toStdString();
    }
}

TEST_F(Card, TheWaitSpinnerStandsStillUnderReducedMotionAndInStaticPictures) {
    knock();
    room->answer.resolve();
    test::drain();
    ASSERT_EQ(join.screen(), Screen::waiting);
    const auto host = [this](bool Environment::* still) {
        auto made = std::make_unique<test::ViewHost>(new GuestJoinCard(join, L10n(ZVLang::en)));
        if (still) setEnvironment(made.get(), still, true);
        made->show();
        return made;
    };
    const auto moving = host(nullptr);
    const auto reduced = host(&Environment::zvReduceMotion);
    const auto pictured = host(&Environment::zvStaticRendering);
    test::settleViews();
    const QImage reducedFirst = reduced->picture();
    const QImage picturedFirst = pictured->picture();
    const QImage movingFirst = moving->picture();
    EXPECT_EQ(reducedFirst, picturedFirst);

    ASSERT_TRUE(test::spinUntil([&] { return moving->picture() != movingFirst; }));
    EXPECT_EQ(reduced->picture(), reducedFirst);
    EXPECT_EQ(pictured->picture(), picturedFirst);

    // Motion comes back as soon as the desktop allows it.
    setEnvironment(reduced.get(), &Environment::zvReduceMotion, false);
    EXPECT_TRUE(test::spinUntil([&] { return reduced->picture() != reducedFirst; }));
}

/// Paints beyond its bounds, as a fader's thumb and its shadow do.
class Spilling : public View {
public:
    static constexpr int reach = 6;

    Spilling() {
        setFixedSize(20, 20);
        setOverflow(reach);
    }

protected:
    void paint(QPainter& painter) override { painter.fillRect(rect().adjusted(-reach, -reach, reach, reach), Qt::red); }
};

// In a window as narrow as a small screen's at a large scale the faders lie under the card's left edge: what they
// paint beyond their bounds stays under the card too, which is solid.
TEST_F(Card, HidesWhatTheControlsBeneathPaintBeyondTheirBounds) {
    auto* window = new QWidget;
    auto* beneath = new Spilling;
    beneath->setParent(window);
    auto* overlay = new GuestJoinOverlay(join, L10n(ZVLang::en), window);
    test::ViewHost host(window, QSize(683, 500));
    overlay->resize(window->size());
    join.arrived(kRoomLink + kKey);
    test::settleViews();
    auto* card = overlay->findChild<GuestJoinCard*>();
    ASSERT_TRUE(card && card->isVisible());
    // Its edge 3 points inside the card's, its overflow 3 points beyond that.
    const QPoint edge = card->mapTo(window, QPoint(0, GuestJoinCard::size.height() / 2));
    beneath->move(edge.x() + 3 - beneath->width(), edge.y());
    beneath->show();
    test::settleViews();
    EXPECT_EQ(host.colorAt(beneath, {beneath->width() + 2, 10}), ZVVantrell::bg.hex);
    join.close();
    test::settleViews();
    EXPECT_EQ(host.colorAt(beneath, {beneath->width() + 2, 10}), 0xFF0000U) << "without the card, it shows";
}

// A window on a small screen at a large scale is lower than the card (1024 by 600 at 1.5 is 400 points high, less the
// title bar): the card lies whole within it, as wide as ever, and its content scrolls, where its top and bottom rows
// lay beyond the window's edges. The controls of its bottom rows are reached by the wheel and clicked, or reached by
// Tab and pressed by Space; on a window that holds it the card keeps its size.
TEST_F(Card, OnAWindowLowerThanItselfLiesWholeAndItsLastRowsAreReachedByTheWheelAndByTab) {
    const struct {
        RK control;
        bool byKeyboard;
    } cases[] = {{RK::gj_signin, false}, {RK::gj_signin, true}, {RK::gj_cancel, false}, {RK::gj_cancel, true}};
    for (const ZVLang lang : kAllLangs) {
        for (const auto& c : cases) {
            const QString name = L10n(lang)(c.control);
            SCOPED_TRACE(name.toStdString() + (c.byKeyboard ? " by the keyboard" : " by the mouse"));
            int signIns = 0;
            join.signIn = [&signIns] { ++signIns; };
            QWidget window;
            window.resize(683, 370);
            auto* overlay = new GuestJoinOverlay(join, L10n(lang), &window);
            overlay->resize(window.size());
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            join.close();
            join.arrived(kRoomLink + kKey);
            test::settleViews();
            auto* card = overlay->findChild<GuestJoinCard*>();
            ASSERT_TRUE(card && card->isVisible());
            EXPECT_TRUE(window.rect().contains(QRect(card->mapTo(&window, QPoint()), card->rect().size())))
                << card->mapTo(&window, QPoint()).y() << " " << card->height();
            EXPECT_EQ(card->width(), GuestJoinCard::size.width());

            QWidget* control = nullptr;
            for (QWidget* widget : card->findChildren<QWidget*>()) {
                // The button, and not its caption's label, which bears the same name.
                if (!control && widget->isVisible() && widget->accessibleName() == name) control = widget;
            }
            ASSERT_TRUE(control);
            const auto shown = [&] {
                QRect visible = window.rect();
                for (QWidget* holder = control->parentWidget(); holder != &window; holder = holder->parentWidget())
                    visible &= QRect(holder->mapTo(&window, QPoint()), holder->size());
                return visible.contains(QRect(control->mapTo(&window, QPoint()), control->size()));
            };
            if (c.byKeyboard) {
                for (int tab = 0; tab < 8 && QApplication::focusWidget() != control; ++tab)
                    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget(), control)
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "");
                EXPECT_TRUE(shown());
                QTest::keyClick(window.windowHandle(), Qt::Key_Space);
            } else {
                auto* scroller = card->findChild<QScrollArea*>();
                ASSERT_TRUE(scroller);
                QWidget* viewport = scroller->viewport();
                const QPointF middle = QRectF(viewport->rect()).center();
                QWheelEvent wheel(middle, viewport->mapToGlobal(middle), {}, {0, -360}, Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(viewport, &wheel);
                test::settleViews();
                EXPECT_TRUE(shown());
                // Through the window, as a pointer clicks: only what shows there is hit.
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                                  control->mapTo(&window, control->rect().center()));
            }
            if (c.control == RK::gj_signin) {
                EXPECT_EQ(signIns, 1);
            } else {
                EXPECT_EQ(join.screen(), Screen::none);
            }
        }
    }

    QWidget window;
    window.resize(683, 500);
    auto* overlay = new GuestJoinOverlay(join, L10n(ZVLang::en), &window);
    overlay->resize(window.size());
    window.show();
    join.close();
    join.arrived(kRoomLink + kKey);
    test::settleViews();
    auto* card = overlay->findChild<GuestJoinCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->rect().size(), GuestJoinCard::size);
    EXPECT_FALSE(card->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
}

// Off the card, the scrim darkens what the controls beneath paint beyond their bounds as it darkens the controls, where
// the faders' shadows showed undimmed around them.
TEST_F(Card, TheScrimDarkensWhatTheControlsBeneathPaintBeyondTheirBounds) {
    auto* window = new QWidget;
    auto* beneath = new Spilling;
    beneath->setParent(window);
    beneath->move(20, 20);
    auto* overlay = new GuestJoinOverlay(join, L10n(ZVLang::en), window);
    test::ViewHost host(window, QSize(683, 500));
    overlay->resize(window->size());
    beneath->show();
    test::settleViews();
    const QPoint beyond(-Spilling::reach / 2, 10);
    const QPoint within(10, 10);
    ASSERT_EQ(host.colorAt(beneath, beyond), 0xFF0000U);
    join.arrived(kRoomLink + kKey);
    test::settleViews();
    ASSERT_TRUE(overlay->findChild<GuestJoinCard*>()->isVisible());
    const std::uint32_t darkened = host.colorAt(beneath, within);
    EXPECT_NE(darkened, 0xFF0000U);
    EXPECT_EQ(host.colorAt(beneath, beyond), darkened);
    join.close();
    test::settleViews();
    EXPECT_EQ(host.colorAt(beneath, beyond), 0xFF0000U) << "without the scrim, as bright as the control";
}

TEST_F(Card, TheOverlayShowsAndTakesClicksOnlyWhileTheCardShows) {
    QWidget window;
    window.resize(1280, 800);
    auto* overlay = new GuestJoinOverlay(join, L10n(ZVLang::en), &window);
    overlay->resize(window.size());
    window.show();
    test::settleViews();
    auto* card = overlay->findChild<GuestJoinCard*>();
    ASSERT_TRUE(card);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    join.arrived(kRoomLink);
    test::settleViews();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    join.close();
    test::settleViews();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The card lies over the whole window, and the performer who did not mean to join must get out of it by key as by
// click: Escape does what the screen's closing button does, wherever the keyboard is, and nothing beneath hears it.
TEST_F(Card, EscapeClosesEveryScreenAsItsOwnButtonDoes) {
    QWidget window;
    window.resize(1280, 800);
    auto* overlay = new GuestJoinOverlay(join, L10n(ZVLang::en), &window);
    overlay->resize(window.size());
    int beneath = 0;
    auto* escape = new QShortcut(Qt::Key_Escape, &window);
    QObject::connect(escape, &QShortcut::activated, [&beneath] { ++beneath; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto waiting = [this] {
        knock();
        room->answer.resolve();
        test::drain();
    };
    const auto failing = [this](const ZVRoomError& error) {
        return [this, error] {
            knock();
            refuse(error);
        };
    };
    const std::tuple<const char*, std::function<void()>, int> screens[] = {
        {"link", [this] { join.showLinkField(); }, 0},
        {"name", [this] { join.arrived(kRoomLink + kKey); }, 0},
        {"joining", [this] { knock(); }, 1},
        {"waiting", waiting, 1},
        {"inactive", failing(ZVRoomError::Kind::unavailable), 0},
        {"update", failing(ZVRoomError::updateRequired(ZVRoomApp::artist)), 0},
        {"studio-old", failing(ZVRoomError::updateRequired(ZVRoomApp::studio)), 0},
    };
    for (const auto& [name, enter, byes] : screens) {
        join.close();
        enter();
        test::settleViews();
        ASSERT_TRUE(join.showsCard()) << name;
        const int byesBefore = room->byes;
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        EXPECT_EQ(join.screen(), Screen::none) << name;
        EXPECT_EQ(room->byes - byesBefore, byes) << name << ": a room that was joined hears the goodbye";
    }
    EXPECT_EQ(beneath, 0) << "the window beneath heard Escape";

    // While the update runs its screen has no button, and Escape leaves it alone too.
    failing(ZVRoomError::updateRequired(ZVRoomApp::artist))();
    join.updateAndJoin();
    test::settleViews();
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(join.screen(), Screen::needsUpdate);

    // Without the card, Escape is the window's again.
    join.close();
    test::settleViews();
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(beneath, 1);
}

TEST_F(Card, TabGoesRoundTheCardsOwnControlsAndNeverToTheWindowBeneath) {
    QWidget window;
    window.resize(1280, 800);
    auto* beneath = new QPushButton("Beneath", &window);
    auto* overlay = new GuestJoinOverlay(join, L10n(ZVLang::en), &window);
    overlay->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    beneath->setFocus();
    join.arrived(kRoomLink + kKey);
    test::settleViews();
    auto* card = overlay->findChild<GuestJoinCard*>();
    ASSERT_TRUE(card);

    std::set<QString> visited;
    for (const auto key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab}) {
        QTest::keyClick(window.windowHandle(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && card->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "nothing");
        visited.insert(focus->accessibleName());
    }
    EXPECT_TRUE(visited.contains("Cancel"));
    EXPECT_TRUE(visited.contains("Your name"));

    // Tab is the talk key: held as the card comes, it goes on repeating, and that moves nothing.
    QWidget* const before = QApplication::focusWidget();
    for (int repeat = 0; repeat < 3; ++repeat) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window.windowHandle(), &press);
        EXPECT_EQ(QApplication::focusWidget(), before) << "repeat " << repeat;
    }
}

// The card asks for no field's focus as it comes: a letter typed then, the microphone's key among them, goes into no
// field, and nothing beneath hears it. Tab takes the keyboard to the screen's field, which then takes what is typed.
TEST_F(Card, TakesTheKeyboardIntoNoFieldAsItComesAndTabReachesTheField) {
    const struct {
        const char* screen;
        QString link;
        QString field;
        std::function<QString()> typed;
    } screens[] = {
        {"name", kRoomLink + kKey, "Your name", [this] { return join.name(); }},
        {"link", kRoomLink, "Invitation link", [this] { return join.linkText(); }},
    };
    for (const auto& c : screens) {
        SCOPED_TRACE(c.screen);
        QWidget window;
        window.resize(1280, 800);
        auto* beneath = new QPushButton("Beneath", &window);
        auto* overlay = new GuestJoinOverlay(join, L10n(ZVLang::en), &window);
        overlay->resize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        beneath->setFocus();
        join.close();
        join.arrived(c.link);
        test::settleViews();
        auto* card = overlay->findChild<GuestJoinCard*>();
        ASSERT_TRUE(card);
        const QString before = c.typed();

        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, card) << (focus ? focus->metaObject()->className() : "nothing");
        for (const char letter : std::string("qa")) QTest::keyClick(window.windowHandle(), letter);
        EXPECT_EQ(c.typed(), before);

        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        focus = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QLineEdit*>(focus)) << (focus ? focus->metaObject()->className() : "nothing");
        EXPECT_EQ(focus->accessibleName(), c.field);
        for (const char letter : std::string("Maria")) QTest::keyClick(window.windowHandle(), letter);
        EXPECT_TRUE(c.typed().endsWith("Maria")) << c.typed().toStdString();
    }
}

// Signing in from the name screen happens in a window of its own, and the field that had the keyboard gives way to
// the account's name meanwhile: back in the window, the keyboard must not have gone to a control beneath the scrim,
// where Space would press it.
TEST_F(Card, AfterSigningInFromTheNameScreenTheKeyboardStaysOffTheWindowBeneath) {
    Observable<QString> account;
    join.accountName = [&account] { return account(); };
    join.isSignedIn = [&account] { return !account().isEmpty(); };
    QWidget window;
    window.resize(1280, 800);
    auto* beneath = new QPushButton("Beneath", &window);
    int pressedBeneath = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&pressedBeneath] { ++pressedBeneath; });
    auto* overlay = new GuestJoinOverlay(join, L10n(ZVLang::en), &window);
    overlay->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    join.arrived(kRoomLink + kKey);
    test::settleViews();
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));

    QWidget signIn;
    signIn.show();
    signIn.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&signIn));
    account = "Maria Signed";
    test::settleViews();
    signIn.close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    test::settleViews();

    EXPECT_NE(QApplication::focusWidget(), beneath);
    QTest::keyClick(window.windowHandle(), Qt::Key_Space);
    EXPECT_EQ(pressedBeneath, 0);
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    auto* card = overlay->findChild<GuestJoinCard*>();
    ASSERT_TRUE(focus && card->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "nothing");
    EXPECT_EQ(focus->accessibleName(), "Join");
}

TEST_F(Card, TheNameScreensCancelGivesUpTheJoinAndTheRoomHearsIt) {
    join.arrived(kRoomLink + kKey);
    GuestJoinCard card(join, L10n(ZVLang::en));
    card.show();
    test::settleViews();
    const auto cancel = [&card] {
        for (QWidget* widget : card.findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->accessibleName() == "Cancel") return widget;
        }
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_TRUE(cancel());
    QTest::mouseClick(cancel(), Qt::LeftButton);
    EXPECT_EQ(join.screen(), Screen::none);
    EXPECT_EQ(room->byes, 0) << "no room was joined";

    knock();
    test::settleViews();
    ASSERT_EQ(join.screen(), Screen::joining);
    ASSERT_TRUE(cancel()) << "a join under way can be given up too";
    QTest::mouseClick(cancel(), Qt::LeftButton);
    EXPECT_EQ(join.screen(), Screen::none);
    EXPECT_EQ(room->byes, 1);
}

TEST(UpdateBar, ShowsAtLeastSixPercentAndAtMostTheWhole) {
    const std::pair<std::optional<double>, double> cases[] = {
        {std::nullopt, 0.06}, {0.03, 0.06}, {0.5, 0.5}, {1, 1}, {1.2, 1}, {std::nan(""), 1},
    };
    for (const auto& [fraction, shown] : cases) EXPECT_DOUBLE_EQ(UpdateBar::shownFraction(fraction), shown);
    EXPECT_EQ(GuestJoinCard::percentage(0.004), "0");
    EXPECT_EQ(GuestJoinCard::percentage(0.999), "99");
    EXPECT_EQ(GuestJoinCard::percentage(1), "100");
}

} // namespace
} // namespace zv
