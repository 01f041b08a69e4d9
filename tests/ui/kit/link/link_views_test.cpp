#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/design/wait_indicator.h"
#include "ui/kit/link/awdl_prompts.h"
#include "ui/kit/link/drop_overlay.h"
#include "ui/kit/link/link_header_info.h"
#include "ui/kit/link/link_status_view.h"
#include "ui/kit/link/net_badge.h"

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>

namespace zv::test {
namespace {

using testing::ElementsAre;

constexpr ZVLang kEnglish = ZVLang::en;

ZVLinkStatusText weakLink() {
    ZVLinkStatusText status;
    status.pill = "Fair";
    status.line2 = "A long second line about the link";
    status.compact = "Short";
    return status;
}

TEST(LinkStatus, ShowsTheLongestWordingThatFits) {
    using Form = ZVLinkStatusView::Form;
    Observable<std::optional<ZVLang>> awdlOff;
    auto* view = new ZVLinkStatusView(weakLink(), {.awdlOff = awdlOff});
    ViewHost host(view);
    EXPECT_EQ(view->form(), Form::lines);
    EXPECT_EQ(helpOf(view), "Fair — A long second line about the link");
    const QSize pill = view->minimumSizeHint();
    host.resizeContent(view->sizeHint() - QSize(1, 0));
    EXPECT_EQ(view->form(), Form::compact);
    host.resizeContent(pill);
    EXPECT_EQ(view->form(), Form::pill);

    awdlOff = kEnglish;
    settleViews();
    EXPECT_GT(view->minimumSizeHint().width(), pill.width());
}

TEST(LinkStatus, GoesToTheHeaderAtTheLevelOfItsState) {
    using namespace ZVLinkHeaderInfo;
    ZVLinkStatusText status = weakLink();
    EXPECT_FALSE(serverDown(status));
    EXPECT_EQ(warning(status), (ZVHeaderInfo{status.line2, {}, ZVHeaderInfo::Level::warning}));
    status.state = ZVLinkState::linkRefused;
    status.line1 = "First";
    EXPECT_FALSE(warning(status));
    EXPECT_EQ(serverDown(status), (ZVHeaderInfo{"First", status.line2, ZVHeaderInfo::Level::error}));
    status.line1 = status.line2 = {};
    EXPECT_FALSE(serverDown(status));
}

TEST(DropOverlay, OffersTheEndWithTheCountdownAndNeverMovesItsSpinner) {
    Observable<std::optional<ZVDropInfo>> info{ZVDropInfo{ZVDropReason::serverDown, {}}};
    int ended = 0;
    auto* overlay = new ZVDropOverlay(info, ZVLinkRole::artist, "Mark", kEnglish, [&] { ++ended; });
    ViewHost host(overlay, QSize(600, 400));
    const auto spinner = [&] { return overlay->findChild<ZVWaitIndicator*>()->mapTo(overlay, QPoint(16, 16)); };
    QWidget* end = findNamed(overlay, "End now");
    EXPECT_FALSE(end->isVisible());
    EXPECT_EQ(spinner(), QPoint(300, 200));

    info = ZVDropInfo{{}, 605};
    settleViews();
    EXPECT_EQ(spinner(), QPoint(300, 200));
    Pointer().click(end);
    EXPECT_EQ(ended, 1);
}

TEST(AwdlPrompts, AnswerByButtonAndKey) {
    using enum ZVAwdlAnswer;
    std::vector<ZVAwdlAnswer> answers;
    std::vector<ZVAwdlChoice> choices;
    ViewHost host(
        box(column({}, {new ZVAwdlSheet(kEnglish, false, [&](auto answer) { answers.push_back(answer); }, {}),
                        new ZVAwdlSettingsRow(kEnglish, {}, [&](auto choice) { choices.push_back(choice); })})));
    const auto named = [&](const char* key) { return findNamed(&host, ZVAwdlText::t(key, kEnglish)); };
    EXPECT_FALSE(named("approval.button")->isVisible());
    for (const char* key : {"sheet.notnow", "sheet.once", "sheet.always", "settings.ask"}) Pointer().click(named(key));
    QTest::keyClick(&host, Qt::Key_Escape);
    QTest::keyClick(&host, Qt::Key_Return);
    EXPECT_THAT(answers, ElementsAre(notNow, thisSession, always, notNow, always));
    EXPECT_THAT(choices, ElementsAre(ZVAwdlChoice::ask));
}

TEST(NetBadge, ClosesItsPopoverAfterAnActionAndWhenItGoes) {
    Observable<bool> shown{true};
    QStringList calls;
    const auto call = [&](const char* name) { return [&calls, name] { calls << name; }; };
    auto* badge = new ZVNetBadgeButton(kEnglish, shown, call("settings"), call("opened"), call("offer"));
    ViewHost host(badge);
    for (const QString& title : {ZVNetBadgePopover::button(kEnglish), ZVNetBadgePopover::offer(kEnglish)}) {
        Pointer().click(badge);
        ASSERT_TRUE(QApplication::activePopupWidget());
        Pointer().click(findNamed(QApplication::activePopupWidget(), title));
        EXPECT_FALSE(QApplication::activePopupWidget());
    }
    Pointer().click(badge);
    shown = false;
    settleViews();
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_THAT(calls, ElementsAre("opened", "settings", "opened", "offer", "opened"));
}

TEST(NetBadge, OffersNoSettingsWithoutAPageToOpen) {
    Observable<bool> shown{true};
    auto* badge = new ZVNetBadgeButton(kEnglish, shown, {}, {}, [] {});
    ViewHost host(badge);
    Pointer().click(badge);
    ASSERT_TRUE(QApplication::activePopupWidget());
    EXPECT_FALSE(findNamed(QApplication::activePopupWidget(), ZVNetBadgePopover::button(kEnglish)));
    EXPECT_TRUE(findNamed(QApplication::activePopupWidget(), ZVNetBadgePopover::offer(kEnglish)));
}

} // namespace
} // namespace zv::test
