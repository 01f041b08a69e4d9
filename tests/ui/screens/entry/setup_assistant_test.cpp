#include "base/audio/fake_audio_devices.h"
#include "support/views/view_host.h"
#include "ui/kit/design/button.h"
#include "ui/screens/entry/setup_assistant_view.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zv::test {
namespace {

using Step = ArtistSetup::Step;
const L10n en(ZVLang::en);

ZVAudioDevice device(const QString& uid, const QString& name, int inputs, int outputs,
                     ZVAudioTransport transport = ZVAudioTransport::usb) {
    ZVAudioDevice made = ZVAudioDevice::withChannels(uid, name, inputs, outputs, 48000);
    made.transport = transport;
    return made;
}

struct Assistant {
    explicit Assistant(AudioDevices devices = {device("duo", "Studio Duo", 2, 4)},
                       std::optional<QString> chosen = "duo")
        : source(std::make_shared<ZVFakeAudioDevices>(std::move(devices), chosen, chosen)),
          audio(source, defaults),
          setup(audio, prefs) {}

    UserDefaults defaults;
    PerformerPrefs prefs{&defaults};
    std::shared_ptr<ZVFakeAudioDevices> source;
    PerformerAudio audio;
    ArtistSetup setup;
};

TEST(SetupAssistantView, DescribesEachInterface) {
    ArtistSetup::Interface duo{.outUID = "duo", .name = "Duo", .maker = "Vantrell", .transport = ZVAudioTransport::usb};
    EXPECT_EQ(SetupAssistantView::detail(duo, en), QString("Vantrell · USB"));
    duo.builtIn = true;
    EXPECT_EQ(SetupAssistantView::detail(duo, en), en(UK::su_if_builtin));
    const ArtistSetup::Interface buds{.outUID = "b", .name = "Buds", .transport = ZVAudioTransport::bluetooth};
    EXPECT_EQ(SetupAssistantView::detail(buds, en), QString("Bluetooth"));
    const ArtistSetup::Interface plain{.outUID = "v", .name = "V", .transport = ZVAudioTransport::virtualDevice};
    EXPECT_EQ(SetupAssistantView::detail(plain, en), QString());
}

TEST(SetupAssistantView, PlacesLevelsOnTheMeters) {
    const struct {
        std::optional<double> db;
        int of34, of44;
    } cases[] = {{-20, 23, 30}, {-18, 24, 31},        {-6, 31, 40}, {0, 34, 44},
                 {-60, 0, 0},   {std::nullopt, 0, 0}, {-59, 1, 1}};
    for (const auto& c : cases) {
        const double lit = SetupAssistantView::litFraction(c.db);
        EXPECT_EQ(SetupAssistantView::litSegments(34, lit), c.of34) << c.db.value_or(-999);
        EXPECT_EQ(SetupAssistantView::litSegments(44, lit), c.of44) << c.db.value_or(-999);
    }
    EXPECT_EQ(SetupAssistantView::litSegments(34, 0.5), 17);
    EXPECT_EQ(SetupAssistantView::litSegments(34, 0.01), 1);

    Assistant a;
    while (a.setup.step() != Step::input) a.setup.next();
    EXPECT_EQ(SetupAssistantView::markIndex(a.setup), std::nullopt);
    const std::pair<double, int> marks[] = {{-18, 30}, {-6, 39}, {0, 43}};
    for (const auto& [peak, index] : marks) {
        a.setup.resetPeak();
        a.setup.level(peak, 0);
        EXPECT_EQ(SetupAssistantView::markIndex(a.setup), index) << peak;
    }
    a.setup.next(); // the room-noise phase: the peak stays, no noise yet
    EXPECT_EQ(SetupAssistantView::markIndex(a.setup), 0);
}

TEST(SetupAssistantView, NamesOutputPairsAndTheSummary) {
    Assistant a({device("duo", "Studio Duo", 2, 4), device("one", "Mono Out", 1, 1)});
    EXPECT_EQ(SetupAssistantView::pairLabel(a.setup, 3, en),
              en(UK::su_out_pair, {{"dev", "Studio Duo"}, {"pair", en(UK::su_out_nums, {{"pair", "3–4"}})}}));
    const std::vector<SetupAssistantView::SummaryRow> rows = SetupAssistantView::summary(a.setup, en);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[1].value, "1–2 · " + en(UK::su_headphones));
    EXPECT_TRUE(rows[2].value.endsWith(en(UK::su_sum_nolevel)));
    std::vector<bool> settled;
    for (const SetupAssistantView::SummaryRow& row : rows) settled.push_back(row.settled);
    EXPECT_EQ(settled, std::vector<bool>({true, true, false, true})) << "a level never set gets no tick";
    ASSERT_TRUE(a.setup.choose({.outUID = "one", .name = "Mono Out"}));
    EXPECT_EQ(SetupAssistantView::outputName(a.setup, en), QString("Mono Out")) << "one channel: the device's name";
    EXPECT_EQ(SetupAssistantView::summary(a.setup, en)[1].value, "Mono Out · " + en(UK::su_headphones));
}

TEST(SetupAssistantView, ReadsTheTalkbackInputOnlyWhileItGivesALevel) {
    Assistant a({device("duo", "Studio Duo", 2, 4), device("mic", "Desk Mic", 1, 0)});
    ASSERT_TRUE(a.audio.setTalkDevice("mic"));
    ASSERT_TRUE(a.audio.resolved().talkUID);
    std::optional<double> peak;
    a.audio.fact = [&peak] { return std::optional(ZVAudioNow{.talkPeak = peak, .talkRMS = 0.1}); };
    const struct {
        const char* what;
        std::optional<double> peak;
        std::optional<double> reading;
    } cases[] = {
        {"half scale", 0.5, 20 * std::log10(0.5)},
        {"no peak", std::nullopt, std::nullopt},
        {"at the floor", 0.00001, std::nullopt},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh view each time, so that no earlier reading is still held.
        SetupAssistantView view(a.setup, en, [] { return std::optional<ZVStereoReading>(); });
        peak = c.peak;
        EXPECT_EQ(view.talkReading(), c.reading) << c.what;
    }
}

TEST(SetupAssistantView, EachMeasurementCountsOnlyWhatWasCaughtSinceItBegan) {
    Assistant a;
    while (a.setup.step() != Step::input) a.setup.next();
    double db = -3;
    SetupAssistantView view(a.setup, en, [&db] { return std::optional(ZVStereoReading(ZVMeterReading(db, db, db))); });
    const auto play = [&](double level) {
        db = level;
        view.tick();
    };
    // A level, then the measurement starts over and hears another.
    const auto startOver = [&](double before, double after) {
        play(before);
        a.setup.resetPeak();
        play(after);
    };
    play(-3);
    EXPECT_EQ(a.setup.peakDB(), -3);
    a.setup.next();
    play(-45);
    EXPECT_EQ(a.setup.noiseDB(), -45) << "the playing before Continue is no noise of the room";
    startOver(-55, -58);
    EXPECT_EQ(a.setup.noiseDB(), -58) << "listening again";

    a.setup.back();
    play(-10);
    ASSERT_TRUE(a.setup.setInput(2));
    play(-40);
    EXPECT_EQ(a.setup.peakDB(), -40) << "the first channel's level is not the second one's";
    startOver(-20, -30);
    EXPECT_EQ(a.setup.peakDB(), -30) << "Reset starts over";
    play(-25);
    EXPECT_EQ(a.setup.peakDB(), -25) << "and then the peak is held";
}

TEST(SetupAssistantView, TicksOnlyWhileItIsShown) {
    Assistant a;
    auto* view = new SetupAssistantView(a.setup, en, [] { return std::optional<ZVStereoReading>(); });
    EXPECT_FALSE(view->ticking());
    ViewHost host(view);
    EXPECT_TRUE(view->ticking());
    view->hide();
    EXPECT_FALSE(view->ticking());
}

TEST(SetupAssistantView, ReturnMovesOnOnlyWhenContinueCan) {
    Assistant a({});
    auto* view = new SetupAssistantView(a.setup, en, [] { return std::optional<ZVStereoReading>(); });
    ViewHost host(view);
    settleViews();
    QTest::keyClick(view, Qt::Key_Return);
    settleViews();
    EXPECT_EQ(a.setup.step(), Step::interface) << "no device: Continue is disabled";

    a.source->plug(device("duo", "Studio Duo", 2, 4));
    a.audio.devicesChanged();
    ASSERT_TRUE(a.setup.choose(a.setup.interfaces().front()));
    settleViews();
    QTest::keyClick(view, Qt::Key_Return);
    settleViews();
    EXPECT_EQ(a.setup.step(), Step::monitoring);
}

// A screen lower or narrower than the assistant gives it a smaller window: what lies above the footer scrolls, and
// the footer's buttons stay whole in view. At its own size nothing scrolls.
TEST(SetupAssistantView, KeepsItsButtonsInViewAndScrollsTheRestInAWindowSmallerThanItself) {
    const struct {
        QSize window;
        bool scrolls;
    } cases[] = {{SetupAssistantView::size, false}, {{760, 440}, true}, {{680, 380}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()));
        Assistant a;
        auto* view = new SetupAssistantView(a.setup, en, [] { return std::optional<ZVStereoReading>(); });
        ViewHost host(view, c.window);
        settleViews();
        EXPECT_EQ(view->rect().size(), c.window);
        for (const char* name : {"Skip", "Back", "Continue"}) {
            const QWidget* button = findNamed(view, name);
            ASSERT_TRUE(button) << name;
            const QRect shown(button->mapTo(view, QPoint()), button->size());
            EXPECT_TRUE(view->rect().contains(shown)) << name << " lies at " << shown.y();
        }
        const auto page = view->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(page.size(), 1);
        EXPECT_EQ(page.front()->verticalScrollBar()->maximum() > 0, c.scrolls);
    }
}

TEST(SetupAssistantView, ScrollsALongListOfInterfacesSoThatEachCanBePicked) {
    AudioDevices many;
    for (int i = 0; i < 8; ++i) many.push_back(device(QString("dev%1").arg(i), QString("Interface %1").arg(i), 2, 2));
    Assistant a(many, "dev0");
    auto* view = new SetupAssistantView(a.setup, en, [] { return std::optional<ZVStereoReading>(); });
    ViewHost host(view);
    settleViews();
    auto* last = qobject_cast<Button*>(findNamed(view, "Interface 7"));
    ASSERT_TRUE(last);
    // The list's own, the nearest around it: the assistant's page scrolls too, in a window lower than the assistant.
    QScrollArea* scroller = nullptr;
    for (QWidget* up = last->parentWidget(); up && !scroller; up = up->parentWidget())
        scroller = qobject_cast<QScrollArea*>(up);
    ASSERT_TRUE(scroller);
    EXPECT_LE(scroller->height(), 200);
    scroller->ensureWidgetVisible(last);
    settleViews();
    EXPECT_GT(scroller->verticalScrollBar()->value(), 0);
    last->click();
    EXPECT_EQ(a.audio.choice().deviceUID, QString("dev7"));
}

} // namespace
} // namespace zv::test
