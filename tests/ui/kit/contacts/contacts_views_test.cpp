#include "ui/kit/contacts/contacts_views.h"

#include "base/language/lang.h"

#include "support/basics/build_paths.h"
#include "support/views/pointer.h"
#include "support/views/still_contacts.h"
#include "support/views/view_host.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <algorithm>

namespace zv {
namespace {

using namespace test;

struct Source : ZVContactsSource {
    Observable<std::vector<ZVContact>> list;
    Observable<std::vector<ZVIncomingCall>> ringing;
    Observable<std::optional<ZVOutgoingCall>> calling;
    std::vector<QString> log;

    std::vector<ZVContact> contacts() const override { return list.get(); }
    std::vector<ZVIncomingCall> incoming() const override { return ringing.get(); }
    std::optional<ZVOutgoingCall> outgoing() const override { return calling.get(); }
    std::optional<QString> activeCallID() const override { return std::nullopt; }
    Task<> call(QString, std::shared_ptr<ZVCallRoomHost>) override { co_return; }
    void cancelCall() override {}
    void dismissCall() override {}
    Task<> accept(QString id, std::shared_ptr<ZVCallRoomGuest>, QString) override {
        log.push_back("accept " + id);
        co_return;
    }
    Task<> callHosted(QString id, std::shared_ptr<ZVCallRoomGuest>, QString) override {
        log.push_back("call " + id);
        co_return;
    }
    Task<> acceptHosting(QString, std::shared_ptr<ZVCallRoomHost>) override { co_return; }
    void decline(QString id) override { log.push_back("decline " + id); }
    Task<> remove(QString) override { co_return; }
    Task<> block(QString id) override {
        log.push_back("block " + id);
        co_return;
    }
};

struct Guest : ZVCallRoomGuest {
    Task<> joinCall(ZVRoomInvite, QString) override { co_return; }
};

struct StartView {
    std::shared_ptr<Source> source = std::make_shared<Source>();
    ZVContactsScreen screen{source,
                            ZVContactsRole::artist,
                            ZVContactsText{},
                            std::make_shared<ZVCallSoundRouter>(std::make_shared<SilentSounds>()),
                            [](const ZVContact&) { return nullptr; },
                            [] { return std::make_shared<Guest>(); },
                            [] { return QString("Me"); }};
    Observable<QString> link;
    int joins = 0;
    ZVArtistLead* lead = new ZVArtistLead([this] { return screen.text.get(); }, bindTo(link), [this] { ++joins; });
    ViewHost host{new ZVContactsStartView(screen, lead), QSize(800, 500)};
    Pointer pointer;
};

/// A contact's row and its buttons, found by the name of its call button; nothing when there is no such button.
struct RowParts {
    QWidget* row = nullptr;
    QWidget* call = nullptr;
    Button* more = nullptr;
};

RowParts partsOfRow(const QWidget* host, const QString& callName) {
    QWidget* call = findNamed(host, callName);
    if (!call) return {};
    return {call->parentWidget()->parentWidget(), call, call->parentWidget()->findChildren<Button*>().at(1)};
}

/// Lists Ann and Bo, both online, and lays their rows out.
void listAnnAndBo(StartView& v) {
    v.source->list = {person("a", "Ann", ZVContactStatus::online), person("b", "Bo", ZVContactStatus::online)};
    settleViews();
}

TEST(ContactsViews, RowsFollowTheListAndShowTheirButtonsOnHoverOrWhileTheMenuIsOpen) {
    StartView v;
    v.source->list = {person("a", "Ann", ZVContactStatus::online), person("b", "Bo", ZVContactStatus::offline)};
    settleViews();
    QWidget* callAnn = findNamed(&v.host, "Call Ann");
    QWidget* callBo = findNamed(&v.host, "Call Bo");
    ASSERT_TRUE(callAnn && callBo);
    EXPECT_FALSE(callAnn->isVisible());

    v.pointer.moveTo(callAnn);
    EXPECT_TRUE(callAnn->isVisible());
    EXPECT_TRUE(callAnn->isEnabled());
    EXPECT_FALSE(callBo->isVisible());
    v.pointer.click();
    ASSERT_TRUE(spinUntil([&] { return !v.source->log.empty(); }));
    EXPECT_EQ(v.source->log, std::vector<QString>{"call a"});

    v.screen.menuFor = QString("b");
    v.pointer.moveTo(v.lead);
    EXPECT_TRUE(spinUntil([&] { return !callAnn->isVisible(); })) << "the buttons fade away";
    EXPECT_TRUE(callBo->isVisible()) << "the row whose menu is open keeps its buttons";
    EXPECT_FALSE(callBo->isEnabled()) << "an offline contact without a hint cannot be called";
    v.screen.menuFor = std::nullopt;

    // A presence change redraws the row in place.
    v.source->list = {person("a", "Ann", ZVContactStatus::offline), person("b", "Bo", ZVContactStatus::offline)};
    settleViews();
    EXPECT_EQ(findNamed(&v.host, "Call Ann"), callAnn);
    EXPECT_FALSE(callAnn->isEnabled());

    v.screen.callsEnabled = false;
    settleViews();
    EXPECT_TRUE(callAnn->isEnabled()) << "with a hint the circle stays pressable";
    EXPECT_TRUE(callAnn->toolTip().contains("Calling your producer arrives in the next update"));
}

TEST(ContactsViews, TheRingsOfACallPassBeneathTheNameOnTheCallingCard) {
    StartView v;
    const ZVCallSheetModel calling{.contactID = "a",
                                   .name = "Annika Lindqvist",
                                   .initial = "A",
                                   .phase = ZVCallSheetModel::Phase::ringing,
                                   .stateText = "Calling…",
                                   .title = "Calling Annika Lindqvist"};
    // The still rings stand a third and five sixths of the way out: the first one crosses the name.
    const auto nameAsShown = [&](ZVCallSheetModel::Phase phase) {
        ZVCallSheetModel model = calling;
        model.phase = phase;
        auto* sheet = new ZVCallSheetView([model] { return model; }, v.screen);
        setEnvironment(sheet, &Environment::zvStaticRendering, true);
        ViewHost host(sheet, QSize(420, 560));
        settleViews();
        const QWidget* name = findNamed(&host, calling.name);
        EXPECT_TRUE(name);
        if (!name) return QImage();
        const QImage whole = host.picture();
        whole.save(QString::fromStdString(artifactPath(phase == ZVCallSheetModel::Phase::ringing
                                                           ? "contacts/calling-card-ringing.png"
                                                           : "contacts/calling-card-ended.png")));
        return whole.copy(QRect(name->mapTo(&host, QPoint()), name->size()));
    };
    const QImage ringing = nameAsShown(ZVCallSheetModel::Phase::ringing);
    const QImage ended = nameAsShown(ZVCallSheetModel::Phase::ended);
    ASSERT_FALSE(ringing.isNull());
    ASSERT_EQ(ringing.size(), ended.size());
    int letters = 0;
    int covered = 0;
    for (int y = 0; y < ended.height(); ++y) {
        for (int x = 0; x < ended.width(); ++x) {
            const QColor letter = ended.pixelColor(x, y);
            if (std::min({letter.red(), letter.green(), letter.blue()}) < 218) continue; // only the letters' cores
            ++letters;
            if (ringing.pixelColor(x, y) != letter) ++covered;
        }
    }
    EXPECT_GT(letters, 50);
    EXPECT_EQ(covered, 0) << "of " << letters << " pixels of the letters";
}

// The buttons of a row show only under the pointer, and a hidden button takes no keyboard: the row takes it, and
// brings them in, so that Tab goes on to them and a contact is called without a mouse.
TEST(ContactsViews, TabStopsAtEachRowAndGoesOnToItsButtonsWhichShowMeanwhile) {
    StartView v;
    listAnnAndBo(v);
    const RowParts ann = partsOfRow(&v.host, "Call Ann");
    ASSERT_TRUE(ann.call);
    QWidget* callAnn = ann.call;
    QWidget* moreAnn = ann.more;
    QWidget* rowAnn = ann.row;
    ASSERT_TRUE(spinUntil([&] { return v.host.isActiveWindow(); }));
    v.lead->findChild<QLineEdit*>()->setFocus();

    std::vector<QWidget*> stops;
    for (int press = 0; press < 6 && std::ranges::find(stops, moreAnn) == stops.end(); ++press) {
        QTest::keyClick(v.host.windowHandle(), Qt::Key_Tab);
        settleViews();
        stops.push_back(QApplication::focusWidget());
        if (QApplication::focusWidget() == rowAnn) EXPECT_TRUE(callAnn->isVisible()) << "the row brings its buttons in";
    }
    const auto at = [&stops](QWidget* widget) { return std::ranges::find(stops, widget) - stops.begin(); };
    ASSERT_LT(at(moreAnn), std::ssize(stops)) << "Tab never reached the row's buttons";
    EXPECT_EQ(at(callAnn), at(rowAnn) + 1);
    EXPECT_EQ(at(moreAnn), at(callAnn) + 1);
    EXPECT_TRUE(moreAnn->isVisible()) << "the buttons stay while the keyboard is on one of them";

    QTest::keyClick(v.host.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), callAnn);
    QTest::keyClick(v.host.windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return !v.source->log.empty(); }));
    EXPECT_EQ(v.source->log, std::vector<QString>{"call a"});

    v.lead->findChild<QLineEdit*>()->setFocus();
    EXPECT_TRUE(spinUntil([&] { return !callAnn->isVisible(); })) << "the buttons go with the keyboard";
}

// While the call sheet shows, the keyboard goes round the sheet and never behind it, and the page beneath is drawn
// under the scrim as it was: a page shown as disabled would dim it further than the scrim does. Once the sheet goes,
// the keyboard is back where it was.
TEST(ContactsViews, TheCallSheetKeepsTheKeyboardAndLeavesThePageBeneathAsItWas) {
    StartView v;
    listAnnAndBo(v);
    const RowParts ann = partsOfRow(&v.host, "Call Ann");
    const RowParts bo = partsOfRow(&v.host, "Call Bo");
    ASSERT_TRUE(ann.row && bo.row);
    ASSERT_TRUE(spinUntil([&] { return v.host.isActiveWindow(); }));
    v.link = QString("https://typed");
    ann.row->setFocus(Qt::TabFocusReason);
    settleViews();
    const QImage boBefore = bo.row->grab().toImage();
    const QImage leadBefore = v.lead->grab().toImage();

    v.source->calling = ZVOutgoingCall{.to = "a"};
    settleViews();
    QWidget* cancel = findNamed(&v.host, "Cancel call");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == cancel; }));
    EXPECT_EQ(bo.row->grab().toImage(), boBefore) << "a row beneath the sheet is drawn as before";
    EXPECT_EQ(v.lead->grab().toImage(), leadBefore) << "so is the link field";
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab}) {
        QTest::keyClick(v.host.windowHandle(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        settleViews();
        EXPECT_EQ(QApplication::focusWidget(), cancel) << "the sheet's only button keeps the keyboard";
    }
    QTest::keyClick(v.host.windowHandle(), Qt::Key_X);
    EXPECT_EQ(v.link.get(), "https://typed");

    v.source->calling = std::nullopt;
    settleViews();
    EXPECT_TRUE(spinUntil([&] { return QApplication::focusWidget() == ann.row; })) << "the keyboard is back on the row";
    EXPECT_EQ(v.link.get(), "https://typed");
}

/// Takes Tab in every window, as a card over the whole window with its own round of Tab does.
class TabTaker : public QObject {
public:
    TabTaker() { QCoreApplication::instance()->installEventFilter(this); }

    int taken = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab) return false;
        ++taken;
        return true;
    }
};

// What lies over the call sheet and takes Tab for itself, as the join card does, hears it first.
TEST(ContactsViews, TheCallSheetLeavesTabToWhatLiesOverIt) {
    TabTaker over;
    StartView v;
    listAnnAndBo(v);
    ASSERT_TRUE(spinUntil([&] { return v.host.isActiveWindow(); }));
    v.source->calling = ZVOutgoingCall{.to = "a"};
    settleViews();
    QWidget* cancel = findNamed(&v.host, "Cancel call");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == cancel; }));
    QTest::keyClick(v.host.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(over.taken, 1);
}

TEST(ContactsViews, ShiftTabComesBackThroughTheButtonsOfEachRowAsTabWentOnToThem) {
    StartView v;
    listAnnAndBo(v);
    const auto partsOf = [&](const char* call) {
        const RowParts parts = partsOfRow(&v.host, call);
        return std::vector<QWidget*>{parts.row, parts.call, parts.more};
    };
    std::vector<QWidget*> forth = partsOf("Call Ann");
    for (QWidget* part : partsOf("Call Bo")) forth.push_back(part);
    ASSERT_TRUE(spinUntil([&] { return v.host.isActiveWindow(); }));
    v.lead->findChild<QLineEdit*>()->setFocus();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(v.host.windowHandle(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        settleViews();
        return QApplication::focusWidget();
    };
    for (int presses = 0; presses < 8 && QApplication::focusWidget() != forth.front(); ++presses) press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), forth.front()) << "Tab never reached the first row";

    for (auto stop = forth.begin() + 1; stop != forth.end(); ++stop) ASSERT_EQ(press(Qt::Key_Tab), *stop);
    ASSERT_TRUE(spinUntil([&] { return !forth[2]->isVisible(); })) << "the first row's buttons go as the keyboard goes";
    for (auto stop = forth.rbegin() + 1; stop != forth.rend(); ++stop) {
        QWidget* reached = press(Qt::Key_Backtab);
        EXPECT_EQ(reached, *stop) << "Shift+Tab to " << (*stop)->accessibleName().toStdString() << " reached "
                                  << (reached ? reached->accessibleName().toStdString() : "nothing");
    }
    EXPECT_TRUE(forth[2]->isVisible()) << "the row's buttons came in for the keyboard";
}

TEST(ContactsViews, TheMoreButtonOpensTheContactMenuWhoseChoiceClosesItAndActs) {
    StartView v;
    listAnnAndBo(v);
    Button* more = partsOfRow(&v.host, "Call Ann").more;
    ASSERT_TRUE(more);
    ASSERT_EQ(more->accessibleName(), "More");
    more->click();
    settleViews();
    EXPECT_EQ(v.screen.menuFor.get(), "a");
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu && menu->findChild<ZVContactMenuView*>());
    EXPECT_EQ(findNamed(&v.host, "Call Ann")->isVisible(), true) << "the open menu keeps its row's buttons";
    auto* block = static_cast<Button*>(findNamed(menu, "Block"));
    ASSERT_TRUE(block);
    block->click();
    settleViews();
    EXPECT_FALSE(v.screen.menuFor.get());
    EXPECT_FALSE(QApplication::activePopupWidget()) << "choosing closes the menu";
    ASSERT_TRUE(spinUntil([&] { return !v.source->log.empty(); }));
    EXPECT_EQ(v.source->log, std::vector<QString>{"block a"});
}

TEST(ContactsViews, ThePointerOpensTheMenuWithTheMoreButtonOnceTheRowShowsIt) {
    StartView v;
    listAnnAndBo(v);
    const RowParts ann = partsOfRow(&v.host, "Call Ann");
    ASSERT_TRUE(ann.call);
    Button* more = ann.more;
    ASSERT_EQ(more->accessibleName(), "More");
    // The buttons have never been laid out before the row is first hovered: aimed at then, the press would land
    // where the call button ends up.
    QWidget* row = ann.row;
    v.pointer.moveTo(row, QPoint(8, row->height() / 2));
    ASSERT_TRUE(more->isVisible());
    v.pointer.click(more);
    EXPECT_EQ(v.screen.menuFor.get(), "a");
    EXPECT_TRUE(v.source->log.empty()) << "no call was placed";
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu && menu->findChild<ZVContactMenuView*>());
    menu->close();
    settleViews();
    EXPECT_FALSE(v.screen.menuFor.get());
}

TEST(ContactsViews, TheBannerAnswersAndReturnJoins) {
    StartView v;
    v.source->ringing = {ZVIncomingCall{.callID = "k1", .fromID = "a", .fromName = "Ann"}};
    settleViews();
    QWidget* accept = findNamed(&v.host, "Accept");
    ASSERT_TRUE(accept && accept->isVisible());
    auto* spring = v.host.findChild<QVariantAnimation*>("bannerSpring");
    ASSERT_TRUE(spinUntil([&] { return spring->state() == QAbstractAnimation::Stopped; })) << "the banner comes in";
    v.pointer.click(accept);
    ASSERT_TRUE(spinUntil([&] { return !v.source->log.empty(); }));
    EXPECT_EQ(v.source->log, std::vector<QString>{"accept k1"});
    v.pointer.click(findNamed(&v.host, "Decline"));
    EXPECT_EQ(v.source->log.back(), "decline k1");
    v.source->ringing = {};
    EXPECT_TRUE(spinUntil([&] { return !accept->isVisible(); }));

    v.screen.text = ZVContactsText{ZVLang::ru};
    settleViews();
    EXPECT_EQ(v.lead->editor()->placeholderText(), "Вставьте ссылку на сессию");
    v.lead->editor()->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(v.lead->editor(), &enter);
    EXPECT_EQ(v.joins, 1) << "Return in an empty field joins like the button";
}

// On a small scaled screen the window may be no wider than the screen: 1024 pixels at 1.5 are 683 points. The page
// keeps its 760 points wherever the window holds them with its margins, and narrower its link field gives way, so
// that the join button lies whole inside the window, beside the field, and can be pressed.
TEST(ContactsViews, TheJoinButtonStaysWholeAndPressableInAWindowNarrowerThanThePage) {
    struct Case {
        int window;
        int page;
    };
    const Case cases[] = {{1024, 760}, {800, 760}, {760, 720}, {683, 643}, {600, 560}};
    for (const ZVLang lang : kAllLangs) {
        for (const Case& c : cases) {
            StartView v;
            v.screen.text = ZVContactsText{lang};
            listAnnAndBo(v);
            v.host.resizeContent(QSize(c.window, 400));
            settleViews();
            const std::string name = rawValue(lang).toStdString() + "." + std::to_string(c.window);
            QWidget* view = v.host.findChild<ZVContactsStartView*>();
            QWidget* join = findNamed(view, v.screen.text.get()(ZVContactsKey::join));
            ASSERT_TRUE(join && join->isVisible()) << name;
            const auto inView = [view](const QWidget* widget) {
                return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size());
            };
            const QRect button = inView(join);
            const QRect field = inView(v.lead->editor()->parentWidget());
            EXPECT_TRUE(view->rect().contains(button)) << name;
            EXPECT_TRUE(view->rect().contains(field)) << name;
            EXPECT_FALSE(field.intersects(button)) << name;
            EXPECT_GE(join->width(), join->sizeHint().width()) << name << ": the button is cut";
            EXPECT_EQ(inView(v.lead).width(), c.page) << name;
            const QRect page = inView(v.lead);
            EXPECT_LE(std::abs(page.left() - (view->width() - page.right() - 1)), 1) << name << ": off centre";
            v.pointer.click(join);
            EXPECT_EQ(v.joins, 1) << name;
        }
    }
}

TEST(ContactsViews, TheBannerMovesInFromTheTopAndFadesOnTheSpring) {
    StartView v;
    auto* spring = v.host.findChild<QVariantAnimation*>("bannerSpring");
    ASSERT_TRUE(spring);
    v.source->ringing = {ZVIncomingCall{.callID = "k1", .fromID = "a", .fromName = "Ann"}};
    settleViews();
    QWidget* accept = findNamed(&v.host, "Accept");
    ASSERT_TRUE(accept);
    auto* banner = accept->parentWidget();
    while (banner && !banner->graphicsEffect()) banner = banner->parentWidget();
    ASSERT_TRUE(banner);
    QWidget* view = v.host.findChild<ZVContactsStartView*>();
    ASSERT_TRUE(view);
    const auto top = [&] { return banner->mapTo(view, QPoint()).y(); };
    const auto opacity = [&] {
        auto* effect = static_cast<QGraphicsOpacityEffect*>(banner->graphicsEffect());
        return effect->isEnabled() ? effect->opacity() : 1.0;
    };
    const auto at = [&](int milliseconds) {
        spring->pause();
        spring->setCurrentTime(milliseconds);
    };

    // Entering: from wholly above the top edge, down to 14 below it, fading in as it comes.
    ASSERT_EQ(spring->state(), QAbstractAnimation::Running);
    at(0);
    EXPECT_LE(top(), -banner->height());
    EXPECT_EQ(opacity(), 0);
    at(60);
    const int early = top();
    const double earlyOpacity = opacity();
    EXPECT_GT(early, -banner->height());
    EXPECT_LT(early, 14);
    EXPECT_GT(earlyOpacity, 0.2) << "a spring, not a linear ramp, is well under way after 60 ms";
    EXPECT_LT(earlyOpacity, 0.9);
    at(150);
    EXPECT_GT(top(), early);
    EXPECT_GT(opacity(), earlyOpacity);
    EXPECT_NEAR(opacity(), 0.92, 0.01) << "response 0.28 s, damping 0.85";
    spring->setCurrentTime(spring->duration());
    EXPECT_EQ(top(), 14);
    EXPECT_EQ(opacity(), 1);
    settleViews();

    // Another caller takes the banner: it stays in place while the new caller fades in on the spring.
    v.source->ringing = {ZVIncomingCall{.callID = "k2", .fromID = "b", .fromName = "Bo"}};
    settleViews();
    ASSERT_EQ(spring->state(), QAbstractAnimation::Running);
    at(60);
    EXPECT_EQ(top(), 14);
    EXPECT_NEAR(opacity(), earlyOpacity, 0.01);
    spring->setCurrentTime(spring->duration());
    EXPECT_EQ(opacity(), 1);
    settleViews();

    // Leaving: back up past the top edge as it fades, then hidden.
    v.source->ringing = {};
    settleViews();
    ASSERT_EQ(spring->state(), QAbstractAnimation::Running);
    at(60);
    EXPECT_LT(top(), 14);
    EXPECT_NEAR(opacity(), 1 - earlyOpacity, 0.01);
    spring->resume();
    EXPECT_TRUE(spinUntil([&] { return !accept->isVisible(); }));
    EXPECT_LE(top(), -banner->height());
}

TEST(ContactsViews, TheHeaderButtonTogglesAndReportsExpanded) {
    StartView v;
    auto* button = new ZVContactsHeaderButton(v.screen);
    ViewHost host(button);
    EXPECT_TRUE(button->accessibility().value.isEmpty());
    button->click();
    EXPECT_TRUE(button->isOpen());
    EXPECT_EQ(button->accessibility().value, "expanded");
    button->click();
    EXPECT_FALSE(button->isOpen());
}

TEST(ContactsViews, ARecentTileOffersItsCallOnlyWhileHoveredAndCallable) {
    StartView v;
    ZVContact online = person("a", "Ann", ZVContactStatus::online);
    ZVContact offline = person("b", "Bo", ZVContactStatus::offline);
    online.lastSessionAt = offline.lastSessionAt = 1738300000;
    v.source->list = {online, offline};
    auto* tile = new RecentTileView([&] { return v.screen.recents().at(0); }, v.screen);
    auto* other = new RecentTileView([&] { return v.screen.recents().at(1); }, v.screen);
    ViewHost host(box(row({.spacing = 6}, {tile, other})));
    Pointer pointer;
    QWidget* call = findNamed(tile, "Call Ann");
    QWidget* callBo = findNamed(other, "Call Bo");
    ASSERT_TRUE(call && callBo);
    EXPECT_FALSE(call->isVisible());
    EXPECT_EQ(static_cast<ZVCallCircle*>(call)->faceScale(), 0.8);
    pointer.moveTo(tile);
    EXPECT_TRUE(call->isVisible());
    EXPECT_TRUE(spinUntil([&] { return static_cast<ZVCallCircle*>(call)->faceScale() == 1; }));
    EXPECT_TRUE(tile->rect().contains(QRect(call->mapTo(tile, QPoint()), call->size())));
    pointer.moveTo(other);
    EXPECT_TRUE(spinUntil([&] { return !call->isVisible(); }));
    EXPECT_EQ(static_cast<ZVCallCircle*>(call)->faceScale(), 0.8);
    EXPECT_FALSE(callBo->isVisible()) << "a contact that cannot be called gets no circle at all";
    pointer.moveTo(tile);

    // The keyboard stops at the tile that can call, which brings its circle in, and goes on to it.
    pointer.moveTo(other);
    ASSERT_TRUE(spinUntil([&] { return !call->isVisible() && host.isActiveWindow(); }));
    QTest::keyClick(host.windowHandle(), Qt::Key_Tab);
    settleViews();
    EXPECT_EQ(QApplication::focusWidget(), tile);
    EXPECT_TRUE(call->isVisible());
    QTest::keyClick(host.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), call);
    EXPECT_NE(other->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "a tile that cannot call is no stop";
}

// Shift+Tab comes back through each tile's circle as Tab went on to it, where it passed over the hidden circle.
TEST(ContactsViews, ShiftTabComesBackThroughTheCallCircleOfEachRecentTile) {
    StartView v;
    ZVContact ann = person("a", "Ann", ZVContactStatus::online);
    ZVContact bo = person("b", "Bo", ZVContactStatus::online);
    ann.lastSessionAt = bo.lastSessionAt = 1738300000;
    v.source->list = {ann, bo};
    auto* first = new RecentTileView([&] { return v.screen.recents().at(0); }, v.screen);
    auto* second = new RecentTileView([&] { return v.screen.recents().at(1); }, v.screen);
    ViewHost host(box(row({.spacing = 6}, {first, second})));
    const std::vector<QWidget*> forth = {first, findNamed(first, "Call Ann"), second, findNamed(second, "Call Bo")};
    ASSERT_TRUE(forth[1] && forth[3]);
    ASSERT_TRUE(spinUntil([&] { return host.isActiveWindow(); }));
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(host.windowHandle(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        settleViews();
        return QApplication::focusWidget();
    };
    first->setFocus(Qt::TabFocusReason);
    settleViews();
    for (auto stop = forth.begin() + 1; stop != forth.end(); ++stop) ASSERT_EQ(press(Qt::Key_Tab), *stop);
    ASSERT_TRUE(spinUntil([&] { return !forth[1]->isVisible(); })) << "the first circle goes as the keyboard goes";
    for (auto stop = forth.rbegin() + 1; stop != forth.rend(); ++stop) {
        QWidget* reached = press(Qt::Key_Backtab);
        EXPECT_EQ(reached, *stop) << "Shift+Tab to " << (*stop)->accessibleName().toStdString() << " reached "
                                  << (reached ? reached->accessibleName().toStdString() : "nothing");
    }
}

} // namespace
} // namespace zv
