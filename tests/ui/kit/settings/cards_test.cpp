#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/design/wait_indicator.h"
#include "ui/kit/settings/about.h"
#include "ui/kit/settings/devices_card.h"
#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/shortcuts_view.h"
#include "ui/kit/settings/updates_card.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

namespace zv {
namespace {

Button* buttonNamed(const QWidget& root, const QString& name) {
    for (Button* button : root.findChildren<Button*>()) {
        if (button->accessibleName() == name) return button;
    }
    return nullptr;
}

TEST(DevicesCard, HandsChoicesToTheHostAndAppliesOnlyWhatIsPending) {
    using Card = ZVSettingsDevicesCard;
    Observable<Card::Pop> outputs{{"Duo", {{"duo", "Duo"}, {std::nullopt, "R&B"}}}};
    Observable<bool> clean{true};
    QStringList calls;
    test::ViewHost host(new Card({
        .strings = {"Devices", "Out", "In", "Buffer", "Latency", "Revert", "Apply", "Talk",
                    [](int n) { return QString::number(n); }},
        .out = [&] { return outputs(); },
        .clean = [&] { return clean(); },
        .enabled = true,
        .pickOut = [&](const Card::DeviceID& id) { calls << id.value_or("none"); },
        .revert = [&] { calls << "revert"; },
        .apply = [&] { calls << "apply"; },
    }));
    EXPECT_FALSE(buttonNamed(host, "In")->isEnabled()) << "it has no options";
    EXPECT_FALSE(buttonNamed(host, "Talk")->isVisible());
    test::Pointer pointer;
    pointer.click(buttonNamed(host, "Apply")).click(buttonNamed(host, "Out"));

    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    outputs = {"Other", {{"other", "Other"}}};
    test::settleViews();
    ASSERT_EQ(menu->actions().size(), 2) << "an open menu keeps its entries";
    menu->actions()[1]->trigger();
    outputs = {};
    test::settleViews();
    menu->actions()[0]->trigger(); // Too late: the pop-up is disabled now.
    menu->close();

    clean = false;
    test::settleViews();
    pointer.click(buttonNamed(host, "Revert")).click(buttonNamed(host, "Apply"));
    EXPECT_EQ(calls, (QStringList{"none", "revert", "apply"}));
}

TEST(UpdatesStrings, TodayIsDecidedInTheGivenZone) {
    const ZVUpdatesStrings texts{.checkedToday = "at {t}",
                                 .checkedOn = "on {d}",
                                 .available = "{v}{v}{V}",
                                 .availableManual = "get {v}",
                                 .localeID = "ru"};
    const double midnight = 1'767'225'600; // 1 January 2026, UTC
    const ZVUpdatesLine line = ZVUpdatesLine::checked(midnight - 60);
    EXPECT_EQ(texts.text(line, midnight, QTimeZone(3 * 3600)), "at 02:59");
    EXPECT_EQ(texts.text(line, midnight, QTimeZone::utc()).simplified(), "on 31 дек. 2025 г., 23:59");
    EXPECT_EQ(texts.text(ZVUpdatesLine::available("2", true), 0, QTimeZone::utc()), "22{V}");
    EXPECT_EQ(texts.text(ZVUpdatesLine::available("2", false), 0, QTimeZone::utc()), "get 2");
}

TEST(UpdatesCard, InstallingNeedsCheckingAndACheckLeavesTheHeightAlone) {
    ZVUpdatesState state;
    state.setAutoCheck = [&](bool on) { state.autoCheck = on; };
    state.checkNow = [&] { state.line = ZVUpdatesLine::checking(); };
    auto* card = new ZVUpdatesCard(state, ZVUpdatesStrings{.check = "Check", .install = "Install", .checkNow = "Now"});
    test::ViewHost host(card);
    const int height = card->sizeHint().height();

    Button* now = buttonNamed(host, "Now");
    test::Pointer().click(buttonNamed(host, "Check")).click(now);
    EXPECT_FALSE(buttonNamed(host, "Install")->isEnabled());
    EXPECT_EQ(buttonNamed(host, "Install")->accessibility().checked, false);
    EXPECT_FALSE(now->isVisible());
    EXPECT_EQ(card->sizeHint().height(), height);

    // The spinner lies over the button's place, and the status stands 8 beside it.
    test::settleViews();
    const auto* spinner = card->findChild<ZVWaitIndicator*>();
    ASSERT_TRUE(spinner && spinner->isVisible());
    const auto leftOf = [card](const QWidget* widget) { return widget->mapTo(card, QPoint()).x(); };
    EXPECT_EQ(leftOf(spinner), leftOf(now));
    const QWidget* status = spinner->parentWidget()->findChild<WrappingText*>();
    ASSERT_TRUE(status && status->isVisible());
    EXPECT_EQ(leftOf(status) - leftOf(spinner) - spinner->width(), 8);
}

TEST(AboutLink, KeepsThePointerAsItIs) {
    EXPECT_EQ(ZVAboutLink("Privacy", QUrl()).cursor().shape(), Qt::ArrowCursor) << "it does not react to hovering";
}

struct ShortcutsEditor : testing::Test {
    std::vector<ZVShortcutGroupModel> groups() const {
        ZVShortcutGroupModel group{"all", "All", {}};
        for (const ZVShortcutRowModel& action : actions()) {
            if (action.id.contains(search())) group.rows.push_back(action);
        }
        return {group};
    }

    Observable<std::vector<ZVShortcutRowModel>> actions{{
        {.id = "talk", .title = "Talk", .keyText = "Tab", .locked = true},
        {.id = "mic", .title = "Mic", .keyText = "A"},
        {.id = "mix", .title = "Mix"},
    }};
    Observable<QString> search;
    Observable<std::optional<QString>> recording;
    Observable<std::optional<ZVShortcutConflict>> conflict;
    QStringList calls;
    test::ViewHost host{
        new ZVShortcutsView({
            .strings =
                ZVShortcutsStrings{
                    .press = "Press", .replace = "Replace", .cancel = "Cancel", .locked = "fixed", .resetRow = "Reset"},
            .groups = [this] { return groups(); },
            .search = bindTo(search),
            .recording = [this] { return recording(); },
            .conflict = [this] { return conflict(); },
            .record = [this](const QString& id) { recording = id; },
            .reset = [this](const QString& id) { calls << "reset " + id; },
            .replace = [this] { conflict = std::nullopt; },
        }),
        QSize(616, 400)};
    test::Pointer pointer;
};

TEST_F(ShortcutsEditor, TypingFiltersTheRowsAndKeepsTheFocus) {
    auto* field = host.findChild<QLineEdit*>();
    field->setFocus();
    for (const QString letter : {"m", "i", "x"}) {
        QKeyEvent press(QEvent::KeyPress, 0, {}, letter);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        test::settleViews();
    }
    EXPECT_EQ(search(), "mix");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(buttonNamed(host, "Mic"), nullptr);
    EXPECT_TRUE(buttonNamed(host, "Mix")->isVisible());
}

TEST_F(ShortcutsEditor, RecordsAKeyThroughAConflictWithoutRebuildingItsRow) {
    const QPointer<Button> cell = buttonNamed(host, "Mic");
    pointer.click(buttonNamed(host, "Talk, Tab, fixed"));
    EXPECT_FALSE(recording());
    pointer.click(cell);
    EXPECT_EQ(cell->accessibility().value, "Press");

    conflict = ZVShortcutConflict{"mic", "B is taken", true};
    test::settleViews();
    const auto top = [&](const QString& name) { return buttonNamed(host, name)->mapTo(&host, QPoint()).y(); };
    EXPECT_LT(top("Mic"), top("Replace"));
    EXPECT_LT(top("Replace"), top("Mix"));
    pointer.click(buttonNamed(host, "Replace"));
    EXPECT_EQ(buttonNamed(host, "Cancel"), nullptr);

    recording = std::nullopt;
    actions.edit()[1] = {.id = "mic", .title = "Mic", .keyText = "B", .changed = true};
    test::settleViews();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->accessibility().value, "B");
    pointer.click(buttonNamed(host, "Reset Mic"));
    EXPECT_EQ(calls, QStringList{"reset mic"});
}

TEST_F(ShortcutsEditor, CentresALockedKeyInTheWidthBesideItsLock) {
    QWidget* cell = buttonNamed(host, "Talk, Tab, fixed");
    const QImage image = cell->grab().toImage();
    const QRgb blank = image.pixel(0, 0);
    const auto inked = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != blank) return true;
        return false;
    };
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if (inked(x)) columns.push_back(x);
    ASSERT_FALSE(columns.empty());
    // The text's columns, up to the gap before the lock.
    const auto gap = std::ranges::adjacent_find(columns, [](int left, int right) { return right - left > 3; });
    ASSERT_NE(gap, columns.end());
    const double textMiddle = (columns.front() + *gap + 1) / 2.0;
    const double lockMiddle = (*std::next(gap) + columns.back() + 1) / 2.0;
    const double lockSide = symbolSide(10);
    EXPECT_NEAR(lockMiddle, image.width() - 6 - lockSide / 2, 1) << "6 points after the lock";
    EXPECT_NEAR(textMiddle, (image.width() - 6 - lockSide) / 2, 1);
}

} // namespace
} // namespace zv
