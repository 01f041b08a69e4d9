#include "base/audio/fx_presets.h"

#include "base/audio/mine_mix.h"
#include "base/audio/preset_pad.h"
#include "support/qt/spin.h"

#include <cmath>

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(FxPresets, SavesAWholePresetWithinRange) {
    ZVFxPresets presets;
    presets.save(2, {{"delay", 0.9}});
    presets.save(2, {{"comp", 1.7},
                     {"reverb", NAN},
                     {"rv_type", 1.5},
                     {"dl_type", -0.6},
                     {"low", 0.2},
                     {"high", 0.2},
                     {"eq_hi_g", 0.7},
                     {"odd", 1}});

    FxValues expected{{"comp", 1},      {"reverb", 0.15}, {"rv_type", 1},  {"low", 0.2},
                      {"eq_lo_g", 0.2}, {"high", 0.7},    {"eq_hi_g", 0.7}};
    expected.merge(FxValues(ZVFxPresets::defaults()));
    EXPECT_EQ(presets.values(2), expected);
    EXPECT_EQ(expected.size(), 31u);
    EXPECT_TRUE(presets.values(4).empty());

    for (const auto& [value, option] :
         {std::pair<double, QString>{1.5, "dotted"}, {1e300, "pingpong"}, {-1e300, "quarter"}, {NAN, "quarter"}}) {
        EXPECT_EQ(ZVFxPresets::choiceOption("dl_type", value), option);
    }
}

TEST(FxPresets, KeepsWhatAnotherVersionStored) {
    UserDefaults store;
    store.setData("presets", R"({"v": 7.9, "top": [1], "dflt": {"eq_hi_g": 0.8, "comp": "x", "new": true},
                                 "saved": [{"reverb": "x", "name": "A"}, {"reverb": 0.2, "name": "B"}, 7, {"fourth": 4}]})");
    ZVFxPresets presets = ZVFxPresets::load(&store, "presets");
    EXPECT_TRUE(presets.isFactory(1) && presets.isFactory(3));
    EXPECT_EQ(presets.values(2).at("reverb"), 0.2);
    EXPECT_EQ(presets.userDefaults(), (FxValues{{"eq_hi_g", 0.8}, {"high", 0.8}}));
    presets.save(&store, "presets");
    EXPECT_EQ(ZVFxPresets::load(&store, "presets"), presets);

    presets.restoreFactory();
    presets.revertDefault({"eq_hi_g"});
    EXPECT_EQ(dumpJson(presets.toJson()),
              R"({"dflt":{"new":true},"saved":[{"name":"A"},{"name":"B"},null,{"fourth":4}],"top":[1],"v":7})");
    for (const char* stored : {R"({"v": -1e300, "saved": {}})", "[1]"})
        EXPECT_EQ(ZVFxPresets::fromJson(*parseJson(stored)), ZVFxPresets());
}

TEST(MineMix, ReadsNumbersAsTextsAndOrdersItsCommands) {
    ZVMineMix mix = ZVMineMix::fromJson(
        *parseJson(R"({"v": -1e300, "top": 1, "values": {"ab": 0.5, "click": true, "a_b": "on"}})"));
    mix.set("aB", "two words");
    mix.set("", "refused");
    EXPECT_EQ(mix.commands(),
              (QStringList{"mine set mine.aB two words", "mine set mine.a_b on", "mine set mine.ab 0.500"}));
    mix.remove("aB");
    EXPECT_EQ(dumpJson(mix.toJson()), R"({"top":1,"v":1,"values":{"a_b":"on","ab":"0.500"}})");
}

class PresetPad : public testing::Test {
protected:
    void tickAt(double time) {
        now = time;
        pad.tick();
    }

    FxValues live = ZVFxPresets::defaults();
    int stores = 0;
    double now = 0;
    ZVPresetPad pad{{},
                    [this] { return live; },
                    [this](const FxValues& values) { live = values; },
                    [this](const ZVFxPresets&) { ++stores; },
                    [this] { return now; }};
};

TEST_F(PresetPad, AShortPressLoadsAndAMovedKnobShowsAsChanged) {
    EXPECT_TRUE(pad.isLoaded(1));
    pad.press(2);
    now = 0.5;
    pad.release();
    EXPECT_EQ(live["reverb"], 0.15);
    live["reverb"] += 0.001;
    EXPECT_TRUE(pad.isLoaded(2) && !pad.isChanged(2));
    live["reverb"] = 0.3;
    EXPECT_TRUE(pad.isChanged(2) && !pad.isLoaded(2) && !pad.isLoaded(1));
    pad.adopt({});
    EXPECT_TRUE(pad.isLoaded(1));
    EXPECT_EQ(stores, 0);
}

TEST_F(PresetPad, AHoldSavesOnceAndFlashes) {
    pad.press(2);
    tickAt(0.55);
    EXPECT_NEAR(pad.holdProgress(2), 0.5, 1e-9);
    tickAt(0.8);
    EXPECT_TRUE(pad.isFlashing(2) && pad.isLoaded(2));
    EXPECT_EQ(pad.holdProgress(2), 0);

    live["reverb"] = 1;
    now = 2;
    pad.release();
    EXPECT_EQ(live["reverb"], 1);
    EXPECT_EQ(pad.presets().values(2).at("reverb"), 0.3);
    EXPECT_EQ(stores, 1);
    EXPECT_FALSE(pad.animating());
}

TEST_F(PresetPad, ATapOnSaveArmsTheNextPressForFiveSeconds) {
    pad.tapSave();
    EXPECT_TRUE(pad.blinkOn());
    tickAt(0.3);
    EXPECT_FALSE(pad.blinkOn());
    tickAt(5);
    EXPECT_FALSE(pad.armed());

    pad.tapSave();
    pad.press(3);
    pad.release();
    EXPECT_FALSE(pad.presets().isFactory(3) || pad.armed());
}

TEST_F(PresetPad, AppliesOnlyTheUsersOwnDefaults) {
    live["reverb"] = 0.6;
    pad.setDefault({"reverb"});
    pad.applyUserDefaults();
    EXPECT_EQ(live, (FxValues{{"reverb", 0.6}}));
    EXPECT_EQ(stores, 1);
}

} // namespace
} // namespace zv
