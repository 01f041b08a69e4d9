#include "support/basics/temp_folder.h"
#include "support/views/view_host.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/diagnostics/layer_damage.h"
#include "ui/kit/diagnostics/render_audit.h"
#include "ui/kit/diagnostics/settings_timing.h"
#include "ui/kit/diagnostics/window_bench.h"
#include "ui/kit/meters/redraw.h"
#include "ui/kit/settings/settings_shell.h"

#include <QGraphicsEffect>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

namespace zv {
namespace {

TEST(RenderAudit, NamesCostlyWidgetsWithTheEndOfTheirPath) {
    QWidget root;
    QWidget* deep = &root;
    for (int level = 0; level < 4; ++level) deep = new View(deep);
    auto* shadowed = new Canvas({100, 30}, {}, deep);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(6.9);
    shadowed->setGraphicsEffect(shadow);
    shadowed->setMask(QRect(0, 0, 50, 30));
    auto* fade = new QGraphicsOpacityEffect;
    fade->setOpacity(0.25);
    deep->setGraphicsEffect(fade);

    const auto findings = ZVRenderAudit::audit(root);
    ASSERT_EQ(findings.size(), 2);
    EXPECT_EQ(findings[0].what, QStringList{"group-opacity:0.25"});
    EXPECT_EQ(findings[1].description(), "View/View/View/Canvas@100x30:mask,shadow-no-path:r6");
    EXPECT_EQ(ZVRenderAudit::ancestors(*shadowed).back().path, "View");
    EXPECT_EQ(ZVRenderAudit::describe(*shadowed), "Canvas:100x30:opaque=false:corner=0:clip=true:shadow=nopath");
}

TEST(LayerDamage, BooksPaintsUnderTheNamedAncestorAndSkipsVideo) {
    auto* meter = sized(40, 10, new Panel(Plate{.fill = ZVColor::ok}));
    auto* video = sized(40, 10, new Panel(Plate{.fill = ZVColor::red}));
    for (QWidget* widget : {meter, video}) widget->setAttribute(Qt::WA_OpaquePaintEvent);
    video->setProperty(ZVLayerDamage::kVideoProperty, true);
    View* bar = box(row({}, {meter, video}));
    bar->setObjectName("bottom");
    test::ViewHost host(bar);

    ZVLayerDamage probe(&host);
    probe.start();
    meter->repaint(0, 0, 5, 10);
    video->repaint();
    probe.on = false;
    meter->repaint();
    probe.scan();
    EXPECT_EQ(probe.counters().byName, (std::map<QString, int>{{"bottom", 1}}));
    EXPECT_EQ(probe.counters().area, 50);
}

TEST(MainCost, AnActionIncludesTheWorkThatItSetsOff) {
    const auto burn = [] {
        for (const double start = ZVMainCost::cpu(); ZVMainCost::cpu() - start < 0.005;) {}
    };
    const ZVMainCost::Action cost = ZVMainCost::action(1, [&] {
        burn();
        QMetaObject::invokeMethod(qApp, burn, Qt::QueuedConnection);
    });
    EXPECT_GE(cost.total, 0.01);
    EXPECT_LT(cost.worst, cost.total);
    EXPECT_TRUE(ZVMainCost::pump(0, 0).empty());
}

TEST(WindowBench, WritesAndPrintsTheSameResults) {
    const test::TempFolder folder;
    const auto window = ZVWindowBench::makeWindow({300, 200});
    std::uint64_t frames = 0;
    const auto twoMoreFrames = [&] {
        ZVRedraw::hit("mic");
        return frames += 2;
    };
    ZVWindowBench bench(*window, twoMoreFrames, [&] { return std::vector{window.get()}; });
    bench.phase("idle", 0.01);
    bench.audit("idle");
    bench.resize(4);
    EXPECT_EQ(window->size(), QSize(1306, 815));

    const std::filesystem::path file = folder.path() / "bench.json";
    testing::internal::CaptureStdout();
    bench.write(file.c_str());
    const Json written = Json::parse(std::ifstream(file));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "R985:" + written.dump(2) + "\n");
    EXPECT_EQ(written["idle"]["video_views"], Json({"300x200"}));
    EXPECT_EQ(written["resize"]["video_renders_per_step"], 0.5);
    EXPECT_EQ(written["resize"]["body_parts_per_step"]["mic"], 0.5);
    EXPECT_THROW(bench.write((file / "below-a-file").c_str()), std::runtime_error);
}

TEST(SettingsTiming, RecordsTheFitsOfEachTabOnlyWhenThePanelFollows) {
    for (const bool fits : {true, false}) {
        Observable<QString> tab{"100"};
        auto shell = std::make_unique<ZVSettingsShell>(
            ZVSettingsShell::Options{.selection = bindTo(tab), .content = [](const QString& id) {
                                         return std::vector<QWidget*>{sized(-1, id.toInt(), new View)};
                                     }});
        const auto select = [&](const QString& id) {
            tab = id;
            test::settleViews();
        };
        const auto samples = ZVSettingsTiming::measure(std::move(shell), {"250"}, select, 0.05, fits);
        ASSERT_EQ(samples.at(0).hops.size(), fits ? 1 : 0);
        if (fits) EXPECT_EQ(samples[0].hops[0].to - samples[0].hops[0].from, 150);
    }
}

} // namespace
} // namespace zv
