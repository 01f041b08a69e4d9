#include "support/views/pointer.h"
#include "support/views/real_display.h"
#include "support/views/view_host.h"
#include "ui/kit/design/button.h"
#include "ui/kit/meters/render.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_metrics.h"
#include "ui/kit/settings/settings_panel.h"
#include "ui/kit/settings/settings_shell.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

/// Each tab is as tall as its id says, and ends in a red block.
ZVSettingsShell* shellOver(Observable<QString>& tab) {
    return new ZVSettingsShell({
        .title = "Settings",
        .tabs = std::vector<ZVSettingsTabItem>{{"200", "Short", "gearshape"},
                                               {"300", "Middle", "video"},
                                               {"3000", "Long", "keyboard"}},
        .selection = bindTo(tab),
        .content = [](const QString& id) -> std::vector<QWidget*> {
            return {sized(-1, id.toInt() - 32, new View), sized(-1, 20, new Panel(Plate{.fill = ZVColor::red}))};
        },
    });
}

/// A settings panel over those tabs, shown.
std::unique_ptr<ZVSettingsPanel> revealedOver(Observable<QString>& tab) {
    auto panel = ZVSettingsPanel::make("Settings", ZVColor::bg, nullptr, true);
    panel->setContent(shellOver(tab));
    panel->reveal();
    return panel;
}

TEST(SettingsFrame, StaysInsideTheScreenAndKeepsItsCorner) {
    const QRectF screen(0, 0, 1440, 800);
    const struct {
        const char* what;
        double height;
        std::optional<QRectF> current;
        QRectF visible, frame;
        bool pointerOver = false;
    } cases[] = {
        {"centred", 400, {}, screen, {390, 190, 660, 420}},
        {"anchored", 400, QRectF(100, 50, 660, 700), screen, {100, 50, 660, 420}},
        {"too tall", 2000, {}, screen, {390, 8, 660, 784}},
        {"rises", 600, QRectF(100, 300, 660, 420), screen, {100, 172, 660, 620}},
        {"keeps its top under the pointer", 2000, QRectF(100, 300, 660, 420), screen, {100, 300, 660, 492}, true},
        {"pulled back", 400, QRectF(1200, 700, 660, 420), screen, {772, 372, 660, 420}},
        {"negative", -50, QRectF(-90, -90, 660, 420), screen, {8, 8, 660, 20}},
        {"no room", 400, {}, {0, 0, 10, 10}, {5, 5, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVSettingsMetrics::windowFrame(c.height, c.current, c.visible, 20, 660, c.pointerOver), c.frame)
            << c.what;
}

TEST(SettingsPanel, FitsItsContentAndScrollsOnASmallScreen) {
    Observable<QString> tab{"200"};
    const auto panel = revealedOver(tab);
    test::settleViews();
    const QScrollBar* scroll = panel->findChild<QScrollArea*>()->verticalScrollBar();
    const QRect first = panel->geometry();
    EXPECT_EQ(first.size(), QSize(660, panel->contentHeight().value()));
    EXPECT_EQ(scroll->maximum(), 0);

    test::Pointer pointer;
    pointer.click(test::findNamed(panel.get(), "Middle"));
    EXPECT_EQ(panel->geometry(), first.adjusted(0, 0, 0, 100));

    pointer.click(test::findNamed(panel.get(), "Long"));
    const QRect inner = panel->screen()->availableGeometry().adjusted(8, 8, -8, -8);
    EXPECT_TRUE(inner.contains(panel->frameGeometry()));
    EXPECT_EQ(panel->geometry().top(), first.top()) << "the tabs stay where they were";
    EXPECT_EQ(panel->frameGeometry().bottom(), inner.bottom());
    EXPECT_EQ(panel->height() + scroll->maximum(), panel->contentHeight());
    pointer.moveTo(panel.get()).wheel(-1);
    EXPECT_GT(scroll->value(), 0);

    pointer.click(test::findNamed(panel.get(), "Short"));
    EXPECT_EQ(panel->size(), first.size());
}

TEST(SettingsPanel, RisesToShowTallerContentWhenThePointerIsElsewhere) {
    Observable<QString> tab{"300"};
    const auto panel = revealedOver(tab);
    test::settleViews();
    const QRect first = panel->frameGeometry();

    tab = "3000";
    test::settleViews();
    const QRect inner = panel->screen()->availableGeometry().adjusted(8, 8, -8, -8);
    EXPECT_LT(panel->frameGeometry().top(), first.top());
    EXPECT_EQ(panel->frameGeometry().top(), inner.top());
    EXPECT_EQ(panel->frameGeometry().bottom(), inner.bottom());
}

TEST(SettingsPanel, ClosesOnEscapeAndCtrlWOnly) {
    const struct {
        int key;
        Qt::KeyboardModifiers flags;
        bool closes;
    } cases[] = {
        {Qt::Key_Escape, {}, true},
        {Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier, true},
        {Qt::Key_W, {}, false},
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_Escape, Qt::ControlModifier, false},
    };
    const auto panel = ZVSettingsPanel::make("Settings", ZVColor::bg, nullptr, false);
    EXPECT_EQ(panel->size(), ZVSettingsMetrics::content);
    for (const auto& c : cases) {
        panel->reveal();
        QKeyEvent press(QEvent::KeyPress, c.key, c.flags);
        QApplication::sendEvent(panel.get(), &press);
        EXPECT_EQ(panel->isHidden(), c.closes) << c.key;
    }
}

TEST(SettingsPanel, ToggleClosesOnlyAPanelInFront) {
    const auto panel = ZVSettingsPanel::make("Settings", ZVColor::bg, nullptr, true);
    EXPECT_FALSE(panel->toggle());
    ASSERT_TRUE(test::spinUntil([&] { return panel->isFront(); }));
    test::ViewHost main(new View);
    EXPECT_FALSE(panel->toggle());
    ASSERT_TRUE(test::spinUntil([&] { return panel->isFront(); }));
    EXPECT_TRUE(panel->toggle());
    EXPECT_TRUE(panel->isHidden());

    EXPECT_TRUE(ZVSettingsPanel::isDialog(QDialog()));
    EXPECT_FALSE(ZVSettingsPanel::isDialog(main));
    main.setProperty(ZVSettingsPanel::kOwnerProperty, QString(ZVSettingsPanel::kUpdaterPrefix) + ".progress");
    EXPECT_TRUE(ZVSettingsPanel::isDialog(main));
}

TEST(SettingsPanel, UnderAWindowManagerFitsWithItsFrameAndStaysAboveTheMainWindow) {
    if (!test::onRealDisplay()) return;
    QWidget main;
    main.setGeometry(main.screen()->availableGeometry().adjusted(0, 40, 0, 0));
    main.show();
    ASSERT_TRUE(test::spinUntil([&] { return main.isActiveWindow(); }));

    Observable<QString> tab{"3000"};
    const auto panel = revealedOver(tab);
    const QRect inner = panel->screen()->availableGeometry().adjusted(8, 8, -8, -8);
    EXPECT_TRUE(test::spinUntil([&] {
        const QRect frame = panel->frameGeometry();
        return panel->isFront() && frame.height() > panel->height() && frame.top() == inner.top() &&
               frame.bottom() == inner.bottom();
    }));

    test::movePointerTo(&main, QPoint(20, 200));
    test::xdotool({"click", "1"});
    ASSERT_TRUE(test::spinUntil([&] { return main.isActiveWindow(); }));
    const QString panelID = QString::number(panel->winId(), 16);
    EXPECT_TRUE(test::spinUntil([&] {
        const std::string bottomToTop = test::mustRun({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
        return QString::fromStdString(bottomToTop).trimmed().endsWith(panelID);
    }));
    EXPECT_TRUE(main.isActiveWindow());

    test::movePointerTo(test::findNamed(panel.get(), "Short"));
    test::xdotool({"click", "1"});
    EXPECT_TRUE(test::spinUntil([&] { return panel->isFront() && panel->height() < 400; }));
    EXPECT_EQ(panel->frameGeometry().top(), inner.top());
    test::xdotool({"key", "ctrl+w"});
    EXPECT_TRUE(test::spinUntil([&] { return panel->isHidden(); }));
}

// Until the window manager has framed it, which may come after its first activation, a frame of the usual title bar
// is allowed for: a panel as tall as the screen would push the title bar's height off it.
TEST(SettingsPanel, BeforeItsFrameIsKnownLeavesRoomForATitleBar) {
    if (!test::onRealDisplay()) return;
    Observable<QString> tab{"3000"};
    const auto panel = revealedOver(tab);
    ASSERT_EQ(panel->frameGeometry(), panel->geometry()) << "framed already";
    const QRect inner = panel->screen()->availableGeometry().adjusted(8, 8, -8, -8);
    EXPECT_LE(panel->y() + ZVSettingsMetrics::titleBar + panel->height() - 1, inner.bottom());
    EXPECT_TRUE(test::spinUntil(
        [&] { return panel->frameGeometry().height() > panel->height() && inner.contains(panel->frameGeometry()); }));
}

// A tab takes no keyboard when clicked, and the account's page changes while its sign-in window is in front, with the
// button that had the keyboard: the keyboard on the tabs follows the shown one, and the window, back in front, gives
// it to the shown tab rather than to the first one.
TEST(SettingsShell, TheKeyboardOnTheTabsIsOnTheShownOne) {
    Observable<QString> tab("200");
    QPointer<QWidget> pressed;
    auto* shell = new ZVSettingsShell({
        .title = "Settings",
        .tabs = std::vector<ZVSettingsTabItem>{{"200", "Short", "gearshape"}, {"300", "Middle", "video"}},
        .selection = bindTo(tab),
        .content = [&pressed](const QString&) -> std::vector<QWidget*> {
            auto* button = new Button([] {});
            button->setAccessibleName("Sign In");
            pressed = button;
            return {sized(-1, 40, button)};
        },
    });
    test::ViewHost host(shell, QSize(660, 300));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    auto* shortTab = static_cast<Button*>(test::findNamed(shell, "Short"));
    ASSERT_TRUE(shortTab);
    shortTab->setFocus(Qt::TabFocusReason);
    static_cast<Button*>(test::findNamed(shell, "Middle"))->click();
    test::settleViews();
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Middle") << "the keyboard follows a clicked tab";

    ASSERT_TRUE(pressed);
    pressed->setFocus(Qt::TabFocusReason);

    QWidget signIn;
    signIn.show();
    signIn.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&signIn));
    delete pressed;
    signIn.close();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->accessibleName(), "Middle");
}

/// What a window looked like when a widget in it first painted.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& widget, QWidget& window, const QScrollBar& scroll) : window_(window), scroll_(scroll) {
        widget.installEventFilter(this);
    }

    std::optional<int> windowHeight;
    bool scrolls = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !windowHeight) {
            windowHeight = window_.height();
            scrolls = scroll_.isVisible();
        }
        return false;
    }

private:
    QWidget& window_;
    const QScrollBar& scroll_;
};

// A new page is painted first at the height that the window takes for it, with the scroll bar that it has there: told
// on a later turn, the window painted the Audio tab once squeezed into the General tab's height, its cards empty, and
// then its scroll bar came a frame after the page.
TEST(SettingsShell, PaintsANewPageFirstAtTheHeightThatItsWindowTakesForIt) {
    Observable<QString> tab{"200"};
    std::optional<FirstPaint> painted;
    auto panel = ZVSettingsPanel::make("Settings", ZVColor::bg, nullptr, true);
    ZVSettingsPanel* window = panel.get();
    auto* shell = new ZVSettingsShell({
        .title = "Settings",
        .tabs = std::vector<ZVSettingsTabItem>{{"200", "Short", "gearshape"},
                                               {"300", "Middle", "video"},
                                               {"3000", "Long", "keyboard"}},
        .selection = bindTo(tab),
        .content = [&](const QString& id) -> std::vector<QWidget*> {
            auto* top = new Panel(Plate{.fill = ZVColor::red});
            if (const QScrollArea* scroller = window->findChild<QScrollArea*>())
                painted.emplace(*top, *window, *scroller->verticalScrollBar());
            return {sized(-1, 20, top), sized(-1, id.toInt() - 32, new View)};
        },
    });
    panel->setContent(shell);
    panel->reveal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    test::settleViews();
    const QScrollBar* scroll = panel->findChild<QScrollArea*>()->verticalScrollBar();
    for (const char* name : {"Middle", "Long", "Short", "Long", "Middle"}) {
        painted.reset();
        // A repaint already asked for, as the pressed tab's, comes before the page's layout on the next turn.
        panel->update();
        static_cast<Button*>(test::findNamed(shell, name))->click();
        ASSERT_TRUE(test::spinUntil([&] { return painted && painted->windowHeight; })) << name;
        test::settleViews();
        EXPECT_EQ(painted->windowHeight, panel->height()) << name;
        EXPECT_EQ(painted->scrolls, scroll->isVisible()) << name;
    }

    // A tab chosen while the window is closed, as the account's by the header's menu, shows at its height at once.
    panel->close();
    painted.reset();
    tab = "3000";
    panel->reveal();
    ASSERT_TRUE(test::spinUntil([&] { return painted && painted->windowHeight; }));
    test::settleViews();
    EXPECT_EQ(painted->windowHeight, panel->height()) << "a tab chosen while closed";
}

TEST(SettingsShell, APictureShowsTheWholePageOrTheEdgeItIsAskedFor) {
    Observable<QString> tab{"3000"};
    const std::unique_ptr<ZVSettingsShell> shell(shellOver(tab));
    const auto endsInRed = [](const ZVBitmap& picture) {
        return picture.matches(330, picture.height() - 30, ZVColor::red);
    };
    EXPECT_TRUE(endsInRed(ZVRender::settingsWindow(*shell, 660).value()));
    EXPECT_FALSE(endsInRed(ZVRender::image(*shell, {660, 500}).value()));
    setEnvironment(shell.get(), &Environment::zvSettingsScrolledTo, ZVSettingsScrollEdge::bottom);
    EXPECT_TRUE(endsInRed(ZVRender::image(*shell, {660, 500}).value()));
}

} // namespace
} // namespace zv
