#include "engine/control/control_state.h"

#include "engine/control/param_messages.h"
#include "engine/util/format.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using testing::ElementsAre;
using Kind = zv_pce::Kind;

class Control : public testing::Test {
protected:
    /// Each sent message as "op name value".
    bool record(const zv_ctl_msg& message) {
        std::string line = formatted("%d %s", message.op, std::string(message.name).c_str());
        if (message.op != control_op::event) line += " " + valueText(paramValueOf(message));
        for (std::size_t index = 0; index < message.listCount; ++index)
            line += " " + std::to_string(message.list[index]);
        if (accepting) sent.push_back(line);
        return accepting;
    }

    std::vector<std::string> flushed() {
        control.flush();
        return std::exchange(sent, {});
    }

    std::vector<Kind> eventKinds() {
        std::vector<Kind> kinds;
        while (const auto event = control.nextEvent()) kinds.push_back(event->kind);
        return kinds;
    }

    void request(std::string_view name, const zv_pval& value) {
        control.receive(paramMessage(control_op::set, name, value), 1);
    }

    bool accepting = true;
    std::vector<std::string> sent;
    ControlState control{std::bind_front(&Control::record, this), nullptr};
};

TEST_F(Control, AnswersEachRequestWithTheValueThatHolds) {
    request("music", {.kind = zv_pkind::level, .level = 1.7});
    request("mic", {.kind = zv_pkind::flag});
    request("voice", {.kind = zv_pkind::flag});
    request("volume", {.kind = zv_pkind::level});
    EXPECT_THAT(flushed(), ElementsAre("1 music 1.000", "3 mic on", "3 voice 0.700", "3 volume "));
    EXPECT_EQ(control.value(Param::music).writer, zv_pwriter::producer);
    EXPECT_THAT(eventKinds(), ElementsAre(Kind::param));
    EXPECT_FALSE(control.setByPerformer(Param::dim_on, {.kind = zv_pkind::flag}));
}

TEST_F(Control, EachWelcomeGetsEveryParameterAndEveryMuteAgain) {
    control.reportMute(7, 100, MuteTable::kOpenEnd);
    control.reportMute(7, 100, 200);
    accepting = false;
    control.flush();
    accepting = true;
    EXPECT_THAT(flushed(), ElementsAre("5 mute 7 100 200"));
    EXPECT_THAT(flushed(), ElementsAre());

    control.onWelcome();
    const auto messages = flushed();
    ASSERT_GT(messages.size(), kParamCount + 1);
    EXPECT_EQ(messages[0], "1 music 0.800");
    EXPECT_EQ(messages[kParamCount], "4 snapshot ");
    EXPECT_EQ(messages[kParamCount + 1], "5 mute 7 100 200");
}

TEST_F(Control, ALostLinkReleasesTheProducersTalkButton) {
    request("tb", {.kind = zv_pkind::choice, .choice = "on"});
    ASSERT_EQ(control.realtime()[Param::tb], 2);
    control.onLinkDown();
    EXPECT_EQ(control.realtime()[Param::tb], 0);
}

TEST_F(Control, IgnoresShortListsAndKeepsTheNewestEvents) {
    for (const char* name : {"saved", "tfill", "studio"}) {
        control.receive({.op = control_op::event, .name = name, .kind = ControlKind::list, .listCount = 2}, 1);
    }
    EXPECT_THAT(eventKinds(), ElementsAre(Kind::saved));

    for (int take = 0; take < 513; ++take) {
        control.receive({.op = control_op::event, .name = "rec_on", .kind = ControlKind::integer, .integer = take}, 1);
    }
    EXPECT_EQ(control.nextEvent().value().first, 1);
}

TEST_F(Control, TheSideChannelTakesFourValidLinesWhileLinked) {
    EXPECT_EQ(control.sendSideLine("blob.x"), kBlobNotLinked);
    control.onWelcome();
    EXPECT_EQ(control.sendSideLine("blob"), kBlobInvalid);
    EXPECT_EQ(control.sendSideLine("blob.\t"), kBlobInvalid);
    for (int line = 0; line < 4; ++line) EXPECT_EQ(control.sendSideLine("blob.x"), kBlobQueued);
    accepting = false;
    control.sendOneSideLine();
    EXPECT_EQ(control.sendSideLine("blob.x"), kBlobQueueFull);
}

TEST_F(Control, APresetStoresItsGoodLinesSilently) {
    EXPECT_EQ(control.applyPreset("music=0.5@producer\n\ntb=on\nvoice=0.1@nobody\nmic\nvolume=1\npan_talk=9"), 2);
    EXPECT_EQ(control.value(Param::music),
              (zv_pval{.kind = zv_pkind::level, .level = 0.5, .writer = zv_pwriter::producer}));
    EXPECT_EQ(control.value(Param::tb).choice, "old");
    EXPECT_THAT(eventKinds(), ElementsAre());
    EXPECT_THAT(flushed(), ElementsAre());
}

} // namespace
} // namespace zv
