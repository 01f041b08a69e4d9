#include "engine/params/realtime_params.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Params, TextsAreParsedClampedOrRefused) {
    const struct {
        Param param;
        const char* text;
        const char* expected;
    } cases[] = {
        {Param::music, "1.7", "1.000"},        {Param::music, "-1", "0.000"},      {Param::music, "nan", "refused"},
        {Param::music, "0.5x", "refused"},     {Param::pan_voice, "100", "63"},    {Param::pan_voice, "-2.5", "-3"},
        {Param::pan_voice, "1e16", "refused"}, {Param::mic, "false", "off"},       {Param::mic, "yes", "refused"},
        {Param::click_bar, "7", "7"},          {Param::click_bar, "8", "refused"}, {Param::click_bar, "", "refused"},
        {Param::click_bar, "4|3", "refused"},
    };
    for (const auto& c : cases) {
        const auto value = parsedValue(c.param, c.text);
        EXPECT_EQ(value ? valueText(*value) : "refused", c.expected) << c.text;
    }
    EXPECT_FALSE(fittedValue(Param::music, {.kind = zv_pkind::flag}));
}

TEST(Params, TheAudioCallbackSeesPositionsAndAnExactUnityGain) {
    RealtimeParams params;
    EXPECT_EQ(params.musicGain(), 1.0F);
    EXPECT_EQ(params[Param::pmic], 2.0F);
    params.publish(Param::click_bar, *parsedValue(Param::click_bar, "6"));
    params.publish(Param::music, *parsedValue(Param::music, "1"));
    EXPECT_EQ(params[Param::click_bar], 2.0F);
    EXPECT_NEAR(params.musicGain(), 1.953, 0.001);
}

} // namespace
} // namespace zv
