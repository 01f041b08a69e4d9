#include "session/model/vocabulary/session_backend.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Lyrics, TakeAHeadingLinesAndRemarks) {
    EXPECT_EQ(Lyrics::parse("\n! softly \r\nVerse 1\r\n\r\n  la la\n!\n\n!then loud\n"),
              (Lyrics{"Verse 1", {"", "la la"}, "softly then loud"}));
    EXPECT_EQ(Lyrics::parse("Chorus"), Lyrics{"Chorus"});
    EXPECT_FALSE(Lyrics::parse(" \n! only a remark"));
}

TEST(ParamSpec, AcceptsByKindAndThenClamps) {
    const struct {
        const char* key;
        ParamValue given;
        std::optional<ParamValue> stored;
    } cases[] = {
        {"hear", ParamValue::choice("hear_ptt"), ParamValue::choice("hear_ptt")},
        {"hear", ParamValue::choice("Hear_ptt"), std::nullopt},
        {"music", ParamValue::level(2), ParamValue::level(1)},
        {"music", ParamValue::level(-0.5), ParamValue::level(0)},
        {"music", ParamValue::level(NAN), std::nullopt},
        {"music", ParamValue::integer(1), std::nullopt},
        {"pan_talk", ParamValue::integer(200), ParamValue::integer(63)},
        {"eq_hi_t", ParamValue::flag(true), std::nullopt},
    };
    for (const auto& c : cases) {
        const ParamSpec& spec = *ParamTable::find(ParamTable::standard(), c.key);
        EXPECT_TRUE((spec.accepts(c.given) ? std::optional(spec.normalized(c.given)) : std::nullopt) == c.stored)
            << c.key;
    }
}

TEST(MixGain, PutsUnityAtEightTenths) {
    EXPECT_EQ(MixGain::level(0), 0.8);
    EXPECT_EQ(MixGain::level(6), 1);
    EXPECT_EQ(MixGain::level(MixGain::silentDB), 0);
    EXPECT_NEAR(MixGain::db(0.5), -12.25, 0.005);
    EXPECT_EQ(MixGain::db(0), -INFINITY);
}

TEST(MeterFrame, TheSimpleMeterPrefersTheInputBeforeItsGain) {
    MeterFrame frame{.mic = {.left = {.over = true}}};
    EXPECT_EQ(frame.simpleDB(), MeterLevel::floorDB);
    frame.mic.valid = true;
    EXPECT_EQ(frame.simpleDB(), 0);
    frame.micPre = {.valid = true, .left = {-40}, .right = {-30}};
    EXPECT_EQ(frame.simpleDB(), -30);
}

} // namespace
} // namespace zv
