#include "ui/kit/effects/eq_editor.h"

#include "engine/dsp/mix_rig.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/effects/eq_plot.h"
#include "ui/kit/effects/fx_host.h"
#include "ui/kit/effects/fx_text.h"

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>

namespace zv::test {
namespace {

using testing::ElementsAre;

struct EqEditor : testing::Test {
    FxHost fx;
    std::shared_ptr<ZVEQModel> model = std::make_shared<ZVEQModel>(fx.parameters());
    ZVEQEditor* editor = new ZVEQEditor(model, fx.strings, nullptr);
    ViewHost host{editor};
    Pointer pointer;

    Pointer& onHandle(ZVEQBand band) { return pointer.moveTo(&editor->plot(), model->handle(band).toPoint()); }
    double real(const QString& key) { return FxLaw::of(key).value(fx.values->at(key)); }

    /// Read off the line that the plot draws.
    double drawnDB(double hertz) {
        const double along = model->axes.x(hertz) - model->axes.plot.left();
        const int index = static_cast<int>(along);
        const QPainterPath& line = editor->plot().curve();
        return model->axes.db(std::lerp(line.elementAt(index).y, line.elementAt(index + 1).y, along - index));
    }
};

TEST_F(EqEditor, DrawsTheResponseThatTheEngineHas) {
    using enum Param;
    const std::pair<const char*, Param> keys[] = {
        {"eq_hp_f", eq_hp_f}, {"eq_lo_f", eq_lo_f},   {"eq_lo_g", eq_lo_g},   {"eq_lo_q", eq_lo_q},
        {"eq_lo_t", eq_lo_t}, {"eq_mid_f", eq_mid_f}, {"eq_mid_g", eq_mid_g}, {"eq_mid_q", eq_mid_q},
        {"eq_hi_f", eq_hi_f}, {"eq_hi_g", eq_hi_g},   {"eq_hi_q", eq_hi_q},   {"eq_hi_t", eq_hi_t}};
    const std::array<double, 12> settings[] = {
        {0.4, 0.5, 0.8, 0.33, 0, 0.4, 0.2, 0.6, 0.6, 0.75, 0.33, 0}, // A vocal.
        {0, 0.3, 0, 1, 0, 1, 1, 1, 0.9, 1, 1, 0},                    // Resonant shelves and a narrow bell.
        {1, 1, 1, 0, 1, 0, 0, 0, 1, 0.1, 0.7, 1},                    // Bells at the ends of their ranges.
    };
    for (const auto& positions : settings) {
        MixRig engine;
        for (std::size_t index = 0; index < positions.size(); ++index) {
            const auto& [key, param] = keys[index];
            fx.write(key, positions[index]);
            const QString text =
                ZVFxPresets::choiceOption(key, positions[index]).value_or(QString::number(positions[index]));
            engine.set({{param, text.toStdString()}});
        }
        settleViews();
        for (const double hertz : {40, 80, 100, 200, 440, 720, 1500, 3000, 5000, 9000, 12000, 16000, 19000})
            EXPECT_NEAR(drawnDB(hertz), engine.gainDbAt(hertz, 0.02), 0.1) << hertz << " Hz, low cut " << positions[0];
    }
}

TEST_F(EqEditor, DraggingABandWritesItsFrequencyAndGain) {
    const struct {
        ZVEQBand band;
        double hertz, db;
        std::set<QString> keys;
    } cases[] = {{ZVEQBand::low, 100, 6, {"eq_lo_f", "eq_lo_g"}},
                 {ZVEQBand::mid, 2000, -9, {"eq_mid_f", "eq_mid_g"}},
                 {ZVEQBand::high, 10000, 3, {"eq_hi_f", "eq_hi_g"}},
                 {ZVEQBand::lowCut, 60, -6, {"eq_hp_f"}}};
    for (const auto& [band, hertz, db, keys] : cases) {
        fx.written.clear();
        const QPoint way = (QPointF(model->axes.x(hertz), model->axes.y(db)) - model->handle(band)).toPoint();
        onHandle(band).press().moveBy(5, 5);
        EXPECT_EQ(model->interacting(), 1);
        pointer.moveBy(way.x() - 5, way.y() - 5).release();
        EXPECT_EQ(fx.written, keys);
        EXPECT_NEAR(real(keysOf(band).freq), hertz, hertz * 0.01);
        if (band != ZVEQBand::lowCut) EXPECT_NEAR(real(keysOf(band).gain), db, 0.11);
        EXPECT_EQ(model->interacting(), 0);
    }
    onHandle(ZVEQBand::lowCut).dragBy(-100, 0);
    EXPECT_EQ(fx.values->at("eq_hp_f"), 0);
}

TEST_F(EqEditor, AClickSelectsTheWheelSetsQAndADoubleClickFlattens) {
    fx.values.edit()["eq_hi_g"] = 0.9;
    onHandle(ZVEQBand::high).moveBy(4, 3).click();
    EXPECT_EQ(model->selected(), ZVEQBand::high);
    EXPECT_TRUE(fx.written.empty());

    const double before = fx.values->at("eq_hi_q");
    pointer.wheel(1).wheel(1).wheel(1); // Faster than the writer sends.
    fx.clock.advance(1);
    EXPECT_THAT(fx.written, ElementsAre("eq_hi_q"));
    EXPECT_NEAR(fx.values->at("eq_hi_q"), before + 0.12, 1e-9);

    pointer.wait(1000).click().wait(100).click();
    EXPECT_EQ(fx.values->at("eq_hi_g"), 0.5);
}

TEST_F(EqEditor, TakesATypedFrequency) {
    pointer.click(findNamed(editor, "High · Frequency")).click();
    ASSERT_EQ(model->editing(), ZVEQField::freq);
    QTest::keyClicks(QApplication::focusWidget(), "7,5k");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_NEAR(real("eq_hi_f"), 7500, 1e-6);
    EXPECT_EQ(model->editing(), std::nullopt);
}

TEST(EqWriter, ThrottlesKeepsOrderAndSendsTheLastValue) {
    ManualClock clock;
    QStringList sent;
    {
        ZVEQWriter writer([&](const QString& key, double value) { sent << key + QString::number(value); }, clock);
        for (const int step : {1, 2, 3}) {
            writer.set("g", step);
            writer.set("f", step);
        }
        EXPECT_THAT(sent, ElementsAre("g1"));
        clock.advance(1);
        EXPECT_THAT(sent, ElementsAre("g1", "f3", "g3"));
        EXPECT_EQ(clock.pendingTimers(), 0);
        writer.set("q", 4);
        writer.set("q", 5);
    }
    EXPECT_THAT(sent, ElementsAre("g1", "f3", "g3", "q4", "q5"));
}

TEST(FxText, ShowsTheFactoryValuesInTheirUnits) {
    const std::pair<const char*, const char*> cases[] = {
        {"reverb", "30 %"},  {"rv_decay", "1.80 s"}, {"rv_pre", "20 ms"},   {"rv_lo", "Off"},     {"rv_hi", "6.00 kHz"},
        {"dl_fb", "35 %"},   {"dl_hi", "4.00 kHz"},  {"cp_att", "5.0 ms"},  {"cp_rel", "120 ms"}, {"cp_ratio", "Auto"},
        {"cp_mk", "0.0 dB"}, {"eq_lo_q", "Q 0.71"},  {"eq_mid_f", "700 Hz"}};
    for (const auto& [key, text] : cases)
        EXPECT_EQ(fxValueText(FxLaw::of(key), ZVFxPresets::defaults().at(key), ZVMixStrings::forLang(ZVLang::en)),
                  text);
}

TEST(FxText, ReadsWhatPeopleType) {
    const ZVMixStrings& strings = ZVMixStrings::forLang(ZVLang::ru);
    const struct {
        const char *key, *typed, *shown;
    } cases[] = {{"eq_mid_f", "2.5", "2,50 кГц"},
                 {"eq_mid_f", "1,2 КГЦ", "1,20 кГц"},
                 {"eq_mid_f", "99999 hz", "5,00 кГц"},
                 {"eq_lo_g", "−3,5 дБ", "−3,5 дБ"},
                 {"eq_lo_g", "+40", "+12,0 дБ"},
                 {"eq_lo_q", "q 2", "Q 2,00"},
                 {"eq_hp_f", "20", "20 Гц"},
                 {"eq_hp_f", "0", "Выкл."},
                 {"eq_hp_f", "выкл", "Выкл."},
                 {"rv_decay", "2", "2,00 с"},
                 {"rv_decay", "800", "800 мс"},
                 {"cp_ratio", "4:1", "4,0:1"},
                 {"eq_mid_f", "-5", "200 Гц"},
                 {"eq_mid_f", "3 dB", ""},
                 {"eq_lo_g", "nan", ""},
                 {"eq_lo_g", "", ""}};
    for (const auto& [key, typed, shown] : cases) {
        const auto position = parseFxValue(FxLaw::of(key), typed, strings);
        EXPECT_EQ(position ? fxValueText(FxLaw::of(key), *position, strings) : QString(), shown) << typed;
    }
}

} // namespace
} // namespace zv::test
