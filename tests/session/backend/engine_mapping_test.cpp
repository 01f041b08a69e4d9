#include "session/backend/engine_mapping.h"

#include <gtest/gtest.h>

namespace zv::EngineMapping {
namespace {

TEST(EngineMapping, TheEnginesParameterTableIsTheModels) {
    const std::vector<CoreParam> engine = coreTable();
    const std::vector<ParamSpec>& model = ParamTable::standard();
    ASSERT_EQ(engine.size(), model.size());
    for (std::uint32_t index = 0; index < model.size(); ++index) {
        SCOPED_TRACE(model[index].key.toStdString());
        const zv_pdef& definition = *zv_pc_table(index);
        EXPECT_TRUE(engine[index].key == model[index].key);
        EXPECT_EQ(engine[index].writers, model[index].writers);
        EXPECT_TRUE(engine[index].initial == model[index].initial);
        EXPECT_EQ(definition.choices, model[index].choices.join('|').toStdString());
        EXPECT_EQ(std::pair(definition.minimum, definition.maximum),
                  std::pair(model[index].lowest, model[index].highest));
    }
}

TEST(EngineMapping, WritesTheMixForTheNextEngine) {
    const EngineMix mix = {
        {"music", {ParamValue::level(1), Party::producer}},
        {"click_on", {ParamValue::flag(false), Party::performer}},
        {"delay", {ParamValue::level(0.00001), Party::performer}},
        {"voice", {ParamValue::level(0.0001), Party::performer}},
    };
    EXPECT_EQ(initParams(mix),
              "click_on=off@performer\ndelay=1e-05@performer\nmusic=1.0@producer\nvoice=0.0001@performer");
}

TEST(EngineMapping, TheFormatPrefersTheStudiosValuesWhereTheyMakeSense) {
    using Studio = std::array<std::int64_t, 3>;
    EXPECT_FALSE(format(0, 120, {}));
    EXPECT_EQ(format(48000, 120, {}), (SessionFormat{48000, 120}));
    EXPECT_EQ(format(48000, 120, Studio{0, 24, 1205}), (SessionFormat{48000, 120.5, 24}));
    EXPECT_EQ(format(48000, 120, Studio{44100, 65, 199}), SessionFormat{44100});
}

TEST(EngineMapping, DropsWhatTheProducerCannotMean) {
    using Events = std::vector<SessionEvent>;
    const auto mapped = [](const zv_pce& event) { return map(event, 0, {}, {}); };
    EXPECT_TRUE(mapped({.kind = zv_pce::Kind::welcome}) == Events{SessionEvents::ProducerJoined{}});
    EXPECT_TRUE(mapped({.kind = zv_pce::Kind::takeFill, .first = 7, .second = 3, .third = 101}) ==
                (Events{SessionEvents::TakeFill{7, TakeFillState::whole}}));
    EXPECT_TRUE(mapped({.kind = zv_pce::Kind::takeFill, .second = 6}).empty());
    EXPECT_TRUE(mapped({.kind = zv_pce::Kind::param, .param = 56, .pval = {.kind = zv_pkind::flag}}).empty());
    EXPECT_TRUE(troubles(snap_flag::muted | snap_flag::stereoInput).empty());
}

// A recording input of its own that is gone leaves the output card running, so no stall is reported: the engine has
// no microphone, as one with no input at all has. An output that went alone stops the card, which the stall tells.
TEST(EngineMapping, TellsOfNoMicrophoneWhileTheRecordingInputIsGone) {
    EXPECT_EQ(troubles(0, agg_gone::input), Troubles{Trouble::noMic});
    EXPECT_EQ(troubles(snap_flag::ioStalled, agg_gone::output | agg_gone::input),
              (Troubles{Trouble::noMic, Trouble::ioStalled}));
    EXPECT_EQ(troubles(snap_flag::ioStalled, agg_gone::output), Troubles{Trouble::ioStalled});
    EXPECT_EQ(troubles(0, 0, true), Troubles{Trouble::noMic}) << "a card that has no input at all";
}

} // namespace
} // namespace zv::EngineMapping
